#pragma once
// What a job of several long steps tells whoever watches it (a terminal line, a dialog, a
// log written to a pipe): the step under way and how far into it the job is, and each
// step's time once it ends. Without watchers it costs a clock reading a step.

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

// The user stopped the job; nothing it would have written or changed was.
struct job_cancelled : std::runtime_error
{
    explicit job_cancelled(const char* what = "the work was cancelled") : std::runtime_error(what) {}
};

// A reader calls it now and then with the share of its file done (0 to 1); false cancels the load.
using load_progress = std::function<bool(double fraction)>;

struct load_cancelled : job_cancelled
{
    load_cancelled() : job_cancelled("the load was cancelled") {}
};

class step_progress
{
public:
    // How far into `step` (0 to 1); false asks the job to stop.
    using on_progress = std::function<bool(const std::string& step, double fraction)>;
    // `step` ended after `seconds`.
    using on_finished = std::function<void(const std::string& step, double seconds)>;

    step_progress() = default;
    step_progress(on_progress progress, on_finished finished)
        : progress_(std::move(progress)), finished_(std::move(finished))
    {
    }

    // Starts `step`'s clock and tells the watcher it is at its beginning. The step already
    // under way goes on with its clock: a caller may begin it early, so that the work that
    // prepares it (laying out a grid) is watched too.
    void begin(const std::string& step)
    {
        if (running_ && step == step_)
            return;
        step_ = step;
        started_ = clock::now();
        running_ = true;
        report(0);
    }

    // Throws job_cancelled when the watcher asks to stop.
    void report(double fraction) const
    {
        if (!may_go_on(fraction))
            throw job_cancelled();
    }

    // Whether the job may go on; for callers that cannot throw (a C library's callback).
    bool may_go_on(double fraction) const
    {
        if (progress_ && !cancelled_ && !progress_(step_, fraction))
            cancelled_ = true;
        return !cancelled_;
    }

    // Whether the watcher asked to stop: what a C library's failure after a callback's
    // refusal means.
    bool cancelled() const { return cancelled_; }

    // The step is done (its work cannot be taken back by a late cancel).
    void finish()
    {
        running_ = false;
        if (progress_ && !cancelled_)
            progress_(step_, 1);
        if (finished_)
            finished_(step_, std::chrono::duration<double>(clock::now() - started_).count());
    }

private:
    using clock = std::chrono::steady_clock;
    on_progress progress_;
    on_finished finished_;
    std::string step_;
    clock::time_point started_;
    bool running_ = false; // begun and not finished
    mutable bool cancelled_ = false;
};
