#include "platform/worker_thread.h"

#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

// Suspension without platform support: Suspend sends the thread a signal whose handler
// acknowledges and then sleeps in sigsuspend until the count is back at zero; Resume wakes it
// with a second signal. That second signal is blocked while the first handler runs and only
// let in by sigsuspend, so a wake-up cannot slip in between the check and the sleep.

namespace {
constexpr int32_t kMaximumSuspendCount = 127;
constexpr size_t kStackBytes = 64000;

int SuspendSignal() { return SIGRTMIN + 4; }
int ResumeSignal() { return SIGRTMIN + 5; }
sigset_t waitMask;  // everything blocked except the resume signal
}  // namespace

struct NWorkerThread::Control {
  pthread_t thread{};
  bool joinable = false;  // created, neither joined nor detached
  bool exiting = false;   // the body has finished; no more suspending
  bool joining = false;   // an End is waiting for the thread
  std::atomic<int32_t> depth{0};
  sem_t acknowledged;
  Control() { sem_init(&acknowledged, 0, 0); }
  ~Control() { sem_destroy(&acknowledged); }
};

namespace {
thread_local NWorkerThread::Control* currentControl = nullptr;
}

// The handler only reaches the Control through a thread-local pointer that the worker's own
// entry sets, so a stray signal to another thread does nothing.
static void OnSuspendSignal(int) {
  auto* control = currentControl;
  if (!control) return;
  int savedErrno = errno;
  sem_post(&control->acknowledged);
  while (control->depth.load(std::memory_order_acquire) > 0) sigsuspend(&waitMask);
  errno = savedErrno;
}

static void OnResumeSignal(int) {}

static void InstallSignalHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    sigfillset(&waitMask);
    sigdelset(&waitMask, ResumeSignal());
    struct sigaction action {};
    action.sa_handler = OnSuspendSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, ResumeSignal());
    action.sa_flags = SA_RESTART;
    sigaction(SuspendSignal(), &action, nullptr);
    struct sigaction wake {};
    wake.sa_handler = OnResumeSignal;
    sigemptyset(&wake.sa_mask);
    wake.sa_flags = SA_RESTART;
    sigaction(ResumeSignal(), &wake, nullptr);
  });
}

NWorkerThread::NWorkerThread(const char* name, FourCC tag) : NObject(name, tag) {}

NWorkerThread::~NWorkerThread() {
  std::unique_lock<std::mutex> lock(mutex);
  if (control && control->joinable && !control->joining) {
    stopRequested.store(true, std::memory_order_release);
    JoinLocked(lock);
  }
  delete control;
  control = nullptr;
}

int32_t NWorkerThread::ThreadMain(int32_t) { return 0; }
int32_t NWorkerThread::OnThreadStart(int32_t) { return 1; }
int32_t NWorkerThread::OnThreadStop() { return 1; }

void* NWorkerThread::Entry(void* self) {
  auto* worker = static_cast<NWorkerThread*>(self);
  // The Control was made before this thread and stays until it has been joined, so it is
  // read without the lock. The signals are let in before the lock is taken: a Suspend that
  // holds the lock while it waits for the acknowledgement must be answered from here.
  currentControl = worker->control;
  sigset_t ours;
  sigemptyset(&ours);
  sigaddset(&ours, SuspendSignal());
  sigaddset(&ours, ResumeSignal());
  pthread_sigmask(SIG_UNBLOCK, &ours, nullptr);

  int32_t arg;
  {
    std::lock_guard<std::mutex> guard(worker->mutex);
    worker->threadId = static_cast<uint32_t>(gettid());
    int policy = 0;
    sched_param param{};
    worker->threadPriority =
        pthread_getschedparam(pthread_self(), &policy, &param) == 0 ? param.sched_priority : 0;
    arg = worker->argument;
  }

  worker->OnThreadStart(arg);
  int32_t result = worker->ThreadMain(arg);

  std::lock_guard<std::mutex> guard(worker->mutex);
  worker->control->exiting = true;
  worker->exitCode = result;
  worker->threadPriority = 0;
  worker->threadHandle = 0;
  worker->threadId = 0;
  worker->running.store(false, std::memory_order_release);
  currentControl = nullptr;
  return nullptr;
}

int32_t NWorkerThread::Begin(int32_t value) {
  InstallSignalHandlers();
  std::unique_lock<std::mutex> lock(mutex);
  if (running.load() || (control && control->joining)) return 0;
  if (control && control->joinable) JoinLocked(lock);  // the last body has already returned
  delete control;
  control = new Control;
  argument = value;
  suspendCount = 0;
  stopRequested.store(false);
  running.store(true);

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  if (pthread_attr_setstacksize(&attributes, kStackBytes) != 0) {
    pthread_attr_destroy(&attributes);
    pthread_attr_init(&attributes);  // the platform's default stack then
  }
  // The new thread starts with both signals blocked and lets them in only once its handler
  // can find its Control: a Suspend right after Begin then waits in the signal's queue
  // instead of reaching a thread that could not acknowledge it.
  sigset_t ours, previous;
  sigemptyset(&ours);
  sigaddset(&ours, SuspendSignal());
  sigaddset(&ours, ResumeSignal());
  pthread_sigmask(SIG_BLOCK, &ours, &previous);
  int rc = pthread_create(&control->thread, &attributes, &NWorkerThread::Entry, this);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  pthread_attr_destroy(&attributes);
  if (rc != 0) {
    running.store(false);
    threadId = 0;
    threadHandle = 0;
    delete control;
    control = nullptr;
    return 0;
  }
  control->joinable = true;
  threadHandle = static_cast<uintptr_t>(control->thread);
  return threadHandle != 0 ? 1 : 0;
}

// Called with the lock held and a joinable thread: wakes it fully and waits for it. The lock is
// let go while waiting, since the thread takes it on its way out.
void NWorkerThread::JoinLocked(std::unique_lock<std::mutex>& lock) {
  Control* c = control;
  c->joining = true;
  if (c->depth.exchange(0) > 0) pthread_kill(c->thread, ResumeSignal());
  pthread_t thread = c->thread;
  lock.unlock();
  pthread_join(thread, nullptr);
  lock.lock();
  c->joining = false;
  c->joinable = false;
  suspendCount = 0;
  threadId = 0;
  threadHandle = 0;
  threadPriority = 0;
  running.store(false);
}

int32_t NWorkerThread::End() {
  if (OnThreadStop() == 0) return 0;
  std::unique_lock<std::mutex> lock(mutex);
  if (!control || !control->joinable || control->joining) return 0;
  if (pthread_equal(control->thread, pthread_self())) {
    // Ending itself: nobody will join this thread, so it lets go of its own resources.
    suspendCount = 0;
    threadId = 0;
    threadHandle = 0;
    threadPriority = 0;
    control->exiting = true;
    control->joinable = false;
    running.store(false);
    currentControl = nullptr;
    pthread_detach(pthread_self());
    lock.unlock();
    pthread_exit(nullptr);
  }
  stopRequested.store(true, std::memory_order_release);
  JoinLocked(lock);
  return 1;
}

int32_t NWorkerThread::Suspend() {
  std::unique_lock<std::mutex> lock(mutex);
  if (!control || !control->joinable || control->exiting || control->joining) return 0;
  int32_t previous = control->depth.load();
  if (previous >= kMaximumSuspendCount) return 0;
  control->depth.store(previous + 1);
  suspendCount = previous + 1;
  if (previous > 0) return 1;
  if (pthread_equal(control->thread, pthread_self())) {
    // Suspending itself: the handler runs right here and sleeps until another thread resumes.
    lock.unlock();
    pthread_kill(pthread_self(), SuspendSignal());
    while (sem_trywait(&control->acknowledged) != 0 && errno == EINTR) {
    }
    return 1;
  }
  if (pthread_kill(control->thread, SuspendSignal()) != 0) {
    control->depth.store(previous);
    suspendCount = previous;
    return 0;
  }
  while (sem_wait(&control->acknowledged) != 0 && errno == EINTR) {
  }
  return 1;
}

int32_t NWorkerThread::Resume() {
  std::lock_guard<std::mutex> guard(mutex);
  if (!control || !control->joinable) return 0;
  int32_t previous = control->depth.load();
  if (previous > 0) {
    control->depth.store(previous - 1);
    if (previous == 1) pthread_kill(control->thread, ResumeSignal());
  }
  suspendCount = previous > 0 ? previous - 1 : 0;
  return 1;
}
