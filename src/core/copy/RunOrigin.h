#pragma once

namespace tavelin {

// Who is waiting for a run: a person (the window's Run, `copy`, `tasks run`, "Run now") wants
// it done at once; a run the program started itself (schedule, catch-up, change, drive) must
// leave the desktop alone.
enum class RunOrigin { Person, Background };

} // namespace tavelin
