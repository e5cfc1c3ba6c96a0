#pragma once

#include <string>
#include <vector>

namespace tavelin {

// The update-rate vocabulary: the rows of the update-rate box, the task interval each text
// gives, and the clock rule for copying the window's own selection.
class UpdateRates {
  public:
    // "No Auto", "15 Min", "30 Min", "1  hrs", "2  hrs", then "01:00" ... "23:00" (28 rows).
    static std::vector<std::string> updateRates();

    // The task interval "hh:mm" a rate text gives; empty when it gives none.
    static std::string intervalFor(const std::string& rateText);

    // The rate a typed text names in any spacing and case ("15min", "2 Hrs" give "15 Min",
    // "2  hrs"); empty when it names none.
    static std::string canonicalRate(const std::string& typed);

    // The rate whose task interval is `interval` ("00:15" gives "15 Min"); empty for others.
    static std::string rateNamed(const std::string& interval);

    // Whether a minute rate copies the window's selection when the clock shows `clock` ("hh:mm").
    // A daily time is no minute rule (the clock text repeats and skips on the change days):
    // DailyRunTrigger decides it.
    static bool isRunMinute(const std::string& rateText, const std::string& clock);
};

} // namespace tavelin
