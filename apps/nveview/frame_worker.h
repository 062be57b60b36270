// NFrameWorker: the viewer's render thread. It runs one job at a time (drawing one frame), so
// that a world that takes seconds to draw never holds up the menus, panels and dialogs. The
// thread that starts jobs (the window's) never queues a second one: Start refuses while a job
// runs, and the render tick that asked is skipped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class NFrameWorker {
 public:
  NFrameWorker();
  // Waits for the job in progress, then ends the thread.
  ~NFrameWorker();
  NFrameWorker(const NFrameWorker&) = delete;
  NFrameWorker& operator=(const NFrameWorker&) = delete;

  // Runs `job` and then `finished` on the render thread; false, with nothing started, while
  // the previous job (or its `finished`) still runs. Busy() and Wait() count `finished` as
  // part of the job, so that once Wait returns the thread touches nothing of the caller's.
  bool Start(std::function<void()> job, std::function<void()> finished = {});
  bool Busy() const;
  // Returns once no job runs.
  void Wait();
  // Waits at most `limit` for the job to end; true when none runs.
  bool WaitFor(std::chrono::milliseconds limit);

 private:
  void Loop();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::function<void()> job_, finished_;
  bool busy_ = false;
  bool quit_ = false;
  std::thread thread_;  // last: starts after the members it uses
};
