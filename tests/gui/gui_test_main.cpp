// Runs the GUI tests inside a wx application's event loop. wx asserts (a dialog that was
// expected and never shown, an unexpected modal dialog) become test failures.

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

namespace
{
void assert_to_failure(const wxString& file, int line, const wxString& func, const wxString& cond,
                       const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "wx assert in " << func.utf8_string() << ": " << cond.utf8_string() << " "
        << msg.utf8_string();
}

// The toolkit's own error and warning messages (a picture that cannot be written, say) would
// open a dialog that nothing answers; here they fail the test that caused them.
class log_to_failure : public wxLog
{
protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override
    {
        if (level <= wxLOG_Warning)
            ADD_FAILURE() << "wx logged: " << text.utf8_string();
        else
            std::fprintf(stderr, "%s\n", text.utf8_str().data());
    }
};

// A modal dialog no test answers waits for a click that never comes: past three minutes in
// one test, its name is said and the run ends failed, rather than hanging until CI's limit.
class hang_watch : public testing::EmptyTestEventListener
{
public:
    hang_watch()
    {
        std::thread([this] {
            for (;;) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                const std::lock_guard<std::mutex> lock(mutex_);
                if (!running_.empty() && std::chrono::steady_clock::now() - started_ > std::chrono::minutes(3)) {
                    std::fprintf(stderr, "\n%s has run for three minutes: a dialog nobody answers? Stopped.\n",
                                 running_.c_str());
                    std::fflush(stderr);
                    std::_Exit(1);
                }
            }
        }).detach();
    }
    void OnTestStart(const testing::TestInfo& test) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        running_ = std::string(test.test_suite_name()) + "." + test.name();
        started_ = std::chrono::steady_clock::now();
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        running_.clear();
    }

private:
    std::mutex mutex_;
    std::string running_;
    std::chrono::steady_clock::time_point started_;
};

class GuiTestApp : public wxApp
{
public:
    bool OnInit() override
    {
        std::setlocale(LC_NUMERIC, "C");
        wxInitAllImageHandlers();
        wxSetAssertHandler(assert_to_failure);
        delete wxLog::SetActiveTarget(new log_to_failure);
        return true;
    }
    // The tests run once the event loop is up, so modal dialogs and wxYield work as in use.
    int OnRun() override
    {
        CallAfter([this] {
            result_ = RUN_ALL_TESTS();
            ExitMainLoop();
        });
        wxApp::OnRun();
        return result_;
    }
    bool OnExceptionInMainLoop() override { throw; }

private:
    int result_ = 1;
};
} // namespace

wxIMPLEMENT_APP_NO_MAIN(GuiTestApp);

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new hang_watch);
    return wxEntry(argc, argv);
}
