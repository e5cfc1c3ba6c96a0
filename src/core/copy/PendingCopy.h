#pragma once

#include "core/copy/DescriptorBudget.h"
#include "core/copy/DestinationIdentity.h"
#include "core/copy/FileOutcome.h"
#include "core/copy/TempFile.h"

#include <memory>
#include <string>
#include <time.h>

namespace tavelin {

class RunFolder;

// A complete temporary waiting for its batch's flush and its placement under `name`.
struct PendingCopy {
    std::shared_ptr<RunFolder> folder;
    TempFile temp;
    std::string name;
    DestinationIdentity expected;
    struct timespec newModified {}; // the temporary's, to know it again after an exchange
    FileOutcome outcome;
    DescriptorBudget::Slot descriptor; // held by a temporary without a name until it goes
};

} // namespace tavelin
