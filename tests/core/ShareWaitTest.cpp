#include "core/tasks/ShareWait.h"

#include "core/net/ShareMounter.h"
#include "core/net/ShareProbe.h"
#include "core/tasks/DuePass.h"
#include "core/tasks/TaskRunner.h"
#include "tests/core/TaskFixture.h"

#include <gtest/gtest.h>
#include <optional>

namespace tavelin {
namespace {

using test::at;

// A server that is up or down as the test says: mounted, its share is a folder of the tree.
class FakeServer : public ShareMounter, public ShareProbe {
  public:
    explicit FakeServer(std::string folder) : folder_(std::move(folder)) {}

    Result<std::string> localFolder(const NetworkAddress& address,
                                    const std::string&) const override {
        if (!up) {
            return fail("network share " + address.shown() + " cannot be reached: " + why, kind);
        }
        return folder_ + (address.rest.empty() ? "" : "/" + address.rest);
    }
    bool answers(const NetworkAddress& address) const override {
        asked.push_back(address.host);
        return up;
    }

    bool up = false;
    std::string why = "Connection refused";
    Error::Kind kind = Error::Kind::Unreachable;
    mutable std::vector<std::string> asked;

  private:
    std::string folder_;
};

class ShareWaitTest : public test::TaskFixture {
  protected:
    void SetUp() override {
        TaskFixture::SetUp();
        engine.useShareMounter(&server);
        runner.emplace(*store, engine, clock);
        tree.write("src/a.txt", "alpha");
        tree.mkdir("server/docs");
    }

    void addShareTask(const std::string& name, bool catchUp) {
        TaskRecord r;
        r.task_name = name;
        r.task_source = tree.path("src");
        r.task_destination = "//nas/docs/" + name;
        r.task_uncpath = true;
        r.task_interval = "01:00";
        r.task_catchup = catchUp;
        r.task_filetypes = "*.txt";
        ASSERT_TRUE(store->addTask(r, clock.instant()).has_value());
    }

    // Runs every due task; each as "name:trigger:status".
    std::vector<std::string> runDue(DuePass& pass) {
        std::vector<std::string> ran;
        auto due = pass.dueNow(*store, clock.instant());
        EXPECT_TRUE(due.has_value());
        for (const auto& [task, trigger] : due.value_or(std::vector<DuePass::DueRun>{})) {
            auto outcome = runner->runDue(task, nullptr, trigger);
            EXPECT_TRUE(outcome.has_value());
            if (outcome && *outcome) {
                ran.push_back(task.task_name + ":" + trigger + ":" +
                              std::string((*outcome)->ok() ? "Ok" : "Failed"));
                outcomes.push_back(**outcome);
            }
        }
        return ran;
    }

    int sharesBack(DuePass& pass) {
        return pass.shareWait().check(*store, server, clock.instant()).value_or(-1);
    }

    FakeServer server{tree.path("server/docs")};
    std::optional<TaskRunner> runner;
    std::vector<TaskRunOutcome> outcomes;
};

// A server that does not answer fails the run without writing, and the task waits for it as
// for an unplugged drive: with catch-up it runs as soon as the server answers again (asked at
// most every half minute), a catch-up run; the run that reaches it ends the wait.
TEST_F(ShareWaitTest, ATaskWithCatchUpRunsAsSoonAsItsServerAnswersAgain) {
    addShareTask("nas", true); // due 10:45
    DuePass pass(nullptr, clock.instant());
    clock.set(at("10.03.2026 10:45:00"));
    EXPECT_EQ(runDue(pass), std::vector<std::string>{"nas:schedule:Failed"});
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].driveAbsent);
    EXPECT_EQ(outcomes[0].firstFailure,
              "network share //nas/docs cannot be reached: Connection refused");
    EXPECT_EQ(store->waitingForDrive(), std::vector<std::string>{"nas"});

    clock.set(at("10.03.2026 10:46:00"));
    EXPECT_EQ(sharesBack(pass), 0);
    EXPECT_EQ(server.asked, std::vector<std::string>{"nas"});
    server.up = true;
    clock.set(at("10.03.2026 10:46:20"));
    EXPECT_EQ(sharesBack(pass), 0); // asked 20 s ago: not yet again
    EXPECT_EQ(server.asked.size(), 1u);
    clock.set(at("10.03.2026 10:46:30"));
    EXPECT_EQ(sharesBack(pass), 1);
    EXPECT_EQ(runDue(pass), std::vector<std::string>{"nas:catch-up:Ok"});
    EXPECT_EQ(tree.read("server/docs/nas/a.txt"), "alpha");
    EXPECT_EQ(store->waitingForDrive(), std::vector<std::string>{});
    clock.set(at("10.03.2026 10:50:00"));
    EXPECT_EQ(sharesBack(pass), 0);
    EXPECT_EQ(server.asked.size(), 2u); // no longer waiting: not asked
}

// Without catch-up a task waits for its interval; and a share that answers but still fails
// its runs (a server whose share is gone, say) is not run again on every answer: only after its
// server was seen silent since.
TEST_F(ShareWaitTest, AnAnswerRunsATaskOnlyWithCatchUpAndOnlyOncePerReturn) {
    addShareTask("plain", false);
    addShareTask("flaky", true);
    DuePass pass(nullptr, clock.instant());
    clock.set(at("10.03.2026 10:45:00"));
    EXPECT_EQ(runDue(pass),
              (std::vector<std::string>{"plain:schedule:Failed", "flaky:schedule:Failed"}));
    EXPECT_EQ(store->waitingForDrive(), (std::vector<std::string>{"plain", "flaky"}));

    server.asked.clear();
    clock.set(at("10.03.2026 10:46:00"));
    // The probe answers while mounting still fails.
    server.up = false;
    struct Answering : ShareProbe {
        bool answers(const NetworkAddress&) const override { return true; }
    } answering;
    EXPECT_EQ(pass.shareWait().check(*store, answering, clock.instant()), 1);
    EXPECT_EQ(runDue(pass), std::vector<std::string>{"flaky:catch-up:Failed"});
    clock.set(at("10.03.2026 10:47:00"));
    EXPECT_EQ(pass.shareWait().check(*store, answering, clock.instant()), 0);
    EXPECT_TRUE(runDue(pass).empty());
    // Seen silent, then back: one more run.
    clock.set(at("10.03.2026 10:48:00"));
    EXPECT_EQ(sharesBack(pass), 0);
    EXPECT_EQ(server.asked, std::vector<std::string>{"nas"});
    server.up = true;
    clock.set(at("10.03.2026 10:49:00"));
    EXPECT_EQ(sharesBack(pass), 1);
    EXPECT_EQ(runDue(pass), std::vector<std::string>{"flaky:catch-up:Ok"});
    // The task without catch-up runs at its interval, and then reaches the server.
    clock.set(at("10.03.2026 11:45:00"));
    EXPECT_EQ(runDue(pass), std::vector<std::string>{"plain:schedule:Ok"});
}

struct NotWaitingCase {
    const char* name;
    const char* why;
    Error::Kind kind;
};

void PrintTo(const NotWaitingCase& c, std::ostream* os) {
    *os << c.name;
}

class ShareFailureTest : public ShareWaitTest,
                         public ::testing::WithParamInterface<NotWaitingCase> {};

// A share that answers but will not take the login is a failure like any other: the task does
// not wait for its server (it would never be told apart from a server that is back).
TEST_P(ShareFailureTest, AMountFailureOtherThanNoAnswerDoesNotWait) {
    server.why = GetParam().why;
    server.kind = GetParam().kind;
    addShareTask("nas", true);
    clock.set(at("10.03.2026 10:45:00"));
    DuePass pass(nullptr, clock.instant());
    EXPECT_EQ(runDue(pass), std::vector<std::string>{"nas:schedule:Failed"});
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].driveAbsent);
    EXPECT_EQ(store->waitingForDrive(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShareFailureTest,
    ::testing::Values(NotWaitingCase{"loginRefused", "login refused", Error::Kind::General},
                      NotWaitingCase{"noSessionBus", "no session bus", Error::Kind::General}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace tavelin
