// Recording from the desktop's sound server through libpulse (PipeWire desktops answer the
// same protocol). The server converts to the opened layout, so the bytes go straight to the
// device queue. libpulse runs its own thread; everything it reports is handed to the loop
// thread as a queued call, so the queue only ever sees the loop thread, in arrival order.
// When the server goes away the source keeps its place, says so in its status and tries
// again with a growing pause until the server answers; then it records again.
#include <pulse/pulseaudio.h>

#include <QObject>
#include <QTimer>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/wave_device_p.h"

namespace platform::detail {

namespace {

constexpr const char* kMonitorName = "@monitor";
constexpr const char* kNoAnswer = "the sound server does not answer";
constexpr int kFirstRetryMs = 250;
constexpr int kLongestRetryMs = 4000;
// Recorded bytes are handed over in fragments of this length: short enough for a trace to
// follow the sound closely, long enough not to wake the loop for every few frames.
constexpr int kFragmentMs = 10;

pa_sample_spec SampleFormatOf(const PcmLayout& layout) {
  pa_sample_spec format;
  format.format = layout.type == PcmType::kUnsigned8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
  format.rate = static_cast<uint32_t>(layout.rate);
  format.channels = static_cast<uint8_t>(layout.channels);
  return format;
}

class PulseSource final : public WaveInSource {
 public:
  PulseSource(WaveInHandle device, const PcmLayout& layout, std::string sourceName)
      : device_(device), layout_(layout), target_(std::move(sourceName)) {
    loop_ = pa_threaded_mainloop_new();
    retry_.setSingleShot(true);
    QObject::connect(&retry_, &QTimer::timeout, &receiver_, [this] { Reconnect(); });
  }

  ~PulseSource() override {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    DropStreamLocked();
    DropContextLocked();
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
  }

  // Connects and waits up to timeoutMs for the server's answer; false when none came.
  bool Connect(int timeoutMs, std::string* problem) {
    if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) {
      *problem = "the sound library could not start";
      return false;
    }
    pa_threaded_mainloop_lock(loop_);
    const bool begun = BeginContextLocked();
    pa_threaded_mainloop_unlock(loop_);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pa_context_state_t state = PA_CONTEXT_FAILED;
    while (begun) {
      pa_threaded_mainloop_lock(loop_);
      state = pa_context_get_state(context_);
      pa_threaded_mainloop_unlock(loop_);
      if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state)) break;
      if (std::chrono::steady_clock::now() >= until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (state != PA_CONTEXT_READY) {
      // A server that takes the connection and then says nothing is not one to wait for.
      *problem = begun && PA_CONTEXT_IS_GOOD(state) ? kNoAnswer : "no sound server";
      return false;
    }
    ready_ = true;
    return true;
  }

  bool Start() override {
    started_ = true;
    if (ready_ && !streaming_) OpenStream();
    return true;
  }

  void Stop() override {
    started_ = false;
    pa_threaded_mainloop_lock(loop_);
    DropStreamLocked();
    pa_threaded_mainloop_unlock(loop_);
    streaming_ = false;
    live_ = false;
    std::lock_guard<std::mutex> hold(pendingMutex_);
    pending_.clear();
  }

  bool Failed() const override { return false; }

  WaveInStatus Status() const override {
    WaveInStatus status;
    status.live = live_ && problem_.empty();
    status.source = description_.empty() ? DefaultDescription() : description_;
    status.problem = problem_;
    return status;
  }

 private:
  std::string DefaultDescription() const {
    if (target_.empty()) return "default source";
    if (target_ == kMonitorName) return "monitor";
    return target_;
  }

  // --- libpulse's thread (the loop lock is held in every callback) ---

  static void OnContextState(pa_context* context, void* user) {
    auto* self = static_cast<PulseSource*>(user);
    const pa_context_state_t state = pa_context_get_state(context);
    const uint64_t generation = self->generation_;
    if (state == PA_CONTEXT_READY)
      self->Post([self, generation] { self->ContextReady(generation); });
    else if (!PA_CONTEXT_IS_GOOD(state))
      self->Post([self, generation] { self->ContextLost(generation); });
  }

  static void OnServerInfo(pa_context*, const pa_server_info* info, void* user) {
    auto* self = static_cast<PulseSource*>(user);
    const uint64_t generation = self->generation_;
    std::string monitor = info && info->default_sink_name
                              ? std::string(info->default_sink_name) + ".monitor"
                              : std::string();
    self->Post([self, generation, monitor] { self->MonitorKnown(generation, monitor); });
  }

  static void OnSourceInfo(pa_context*, const pa_source_info* info, int eol, void* user) {
    if (eol != 0 || !info) return;
    auto* self = static_cast<PulseSource*>(user);
    const uint64_t generation = self->generation_;
    std::string text = info->description ? info->description : (info->name ? info->name : "");
    self->Post([self, generation, text] {
      if (generation == self->generation_) self->description_ = text;
    });
  }

  static void OnStreamState(pa_stream* stream, void* user) {
    auto* self = static_cast<PulseSource*>(user);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    const uint64_t generation = self->generation_;
    if (state == PA_STREAM_READY) {
      const char* name = pa_stream_get_device_name(stream);
      if (name)
        pa_operation_unref(
            pa_context_get_source_info_by_name(self->context_, name, OnSourceInfo, self));
      self->Post([self, generation] {
        if (generation != self->generation_) return;
        self->live_ = true;
        self->problem_.clear();
      });
    } else if (state == PA_STREAM_FAILED) {
      std::string why = pa_strerror(pa_context_errno(self->context_));
      self->Post([self, generation, why] { self->StreamFailed(generation, why); });
    }
  }

  static void OnRead(pa_stream* stream, size_t, void* user) {
    auto* self = static_cast<PulseSource*>(user);
    bool post = false;
    while (pa_stream_readable_size(stream) > 0) {
      const void* data = nullptr;
      size_t length = 0;
      if (pa_stream_peek(stream, &data, &length) < 0) break;
      if (length == 0) break;
      if (data) {
        std::lock_guard<std::mutex> hold(self->pendingMutex_);
        // A loop thread that stalls does not let the backlog grow past a second.
        const size_t limit = static_cast<size_t>(PcmFrameBytes(self->layout_)) * self->layout_.rate;
        if (self->pending_.size() + length <= limit) {
          const auto* bytes = static_cast<const uint8_t*>(data);
          self->pending_.insert(self->pending_.end(), bytes, bytes + length);
        }
        // The server may hand over a few frames at a time; waking the loop thread for each
        // would cost more than the drawing. A fragment's worth is gathered first.
        if (!self->drainPosted_ && self->pending_.size() >= self->FragmentBytes())
          post = self->drainPosted_ = true;
      }
      pa_stream_drop(stream);
    }
    if (post) self->Post([self] { self->Drain(); });
  }

  // Runs `call` on the loop thread; dropped if the source is gone by then.
  template <class Call>
  void Post(Call call) {
    QMetaObject::invokeMethod(&receiver_, std::move(call), Qt::QueuedConnection);
  }

  size_t FragmentBytes() const {
    return static_cast<size_t>(PcmFrameBytes(layout_)) * layout_.rate * kFragmentMs / 1000;
  }

  // --- the loop thread ---

  bool BeginContextLocked() {
    ++generation_;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Nerix");
    context_ = pa_context_new_with_proplist(api, "Nerix", props);
    pa_proplist_free(props);
    if (!context_) return false;
    pa_context_set_state_callback(context_, OnContextState, this);
    // Never start a server of our own: the user's desktop has one or it has none.
    return pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
  }

  void DropStreamLocked() {
    if (!stream_) return;
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }

  void DropContextLocked() {
    if (!context_) return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }

  void ContextReady(uint64_t generation) {
    if (generation != generation_) return;
    ready_ = true;
    retryMs_ = kFirstRetryMs;
    if (started_ && !streaming_) OpenStream();
  }

  void ContextLost(uint64_t generation) {
    if (generation != generation_) return;
    problem_ = ready_ || lostOnce_ ? "connection to the sound server lost" : "no sound server";
    lostOnce_ = true;
    TearDownAndRetry();
  }

  void StreamFailed(uint64_t generation, const std::string& why) {
    if (generation != generation_) return;
    problem_ = "cannot record from " + DefaultDescription() + " (" + why + ")";
    TearDownAndRetry();
  }

  void TearDownAndRetry() {
    pa_threaded_mainloop_lock(loop_);
    DropStreamLocked();
    DropContextLocked();
    ++generation_;
    pa_threaded_mainloop_unlock(loop_);
    ready_ = false;
    streaming_ = false;
    live_ = false;
    retry_.start(retryMs_);
    retryMs_ = retryMs_ * 2 > kLongestRetryMs ? kLongestRetryMs : retryMs_ * 2;
  }

  void Reconnect() {
    pa_threaded_mainloop_lock(loop_);
    const bool begun = BeginContextLocked();
    const uint64_t generation = generation_;
    pa_threaded_mainloop_unlock(loop_);
    if (!begun) ContextLost(generation);
  }

  void OpenStream() {
    streaming_ = true;
    if (target_ == kMonitorName) {
      pa_threaded_mainloop_lock(loop_);
      pa_operation* op = pa_context_get_server_info(context_, OnServerInfo, this);
      if (op) pa_operation_unref(op);
      pa_threaded_mainloop_unlock(loop_);
      if (!op) StreamFailed(generation_, "the server did not answer");
      return;
    }
    ConnectStream(target_);
  }

  void MonitorKnown(uint64_t generation, const std::string& monitor) {
    if (generation != generation_ || !started_) return;
    if (monitor.empty()) {
      StreamFailed(generation, "the server has no default output");
      return;
    }
    ConnectStream(monitor);
  }

  void ConnectStream(const std::string& name) {
    const pa_sample_spec sampleFormat = SampleFormatOf(layout_);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(FragmentBytes());
    pa_threaded_mainloop_lock(loop_);
    stream_ = pa_stream_new(context_, "Nerix recording", &sampleFormat, nullptr);
    int result = -1;
    if (stream_) {
      pa_stream_set_state_callback(stream_, OnStreamState, this);
      pa_stream_set_read_callback(stream_, OnRead, this);
      result = pa_stream_connect_record(stream_, name.empty() ? nullptr : name.c_str(), &attr,
                                        PA_STREAM_ADJUST_LATENCY);
    }
    const std::string why = pa_strerror(pa_context_errno(context_));
    pa_threaded_mainloop_unlock(loop_);
    if (result < 0) StreamFailed(generation_, why);
  }

  void Drain() {
    {
      std::lock_guard<std::mutex> hold(pendingMutex_);
      drainPosted_ = false;
      ready_bytes_.swap(pending_);
      pending_.clear();
    }
    if (started_ && !ready_bytes_.empty())
      WaveInDeliver(device_, ready_bytes_.data(), static_cast<uint32_t>(ready_bytes_.size()));
    ready_bytes_.clear();
  }

  // Declared first so that it goes last: calls still queued for it are dropped with it.
  QObject receiver_;
  WaveInHandle device_;
  PcmLayout layout_;
  std::string target_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  // Written by the loop thread with the loop lock held, read by callbacks under that lock.
  uint64_t generation_ = 0;
  QTimer retry_;
  int retryMs_ = kFirstRetryMs;
  bool ready_ = false;
  bool started_ = false;
  bool streaming_ = false;
  bool live_ = false;
  bool lostOnce_ = false;
  std::string description_;
  std::string problem_;
  std::mutex pendingMutex_;
  std::vector<uint8_t> pending_;
  bool drainPosted_ = false;
  std::vector<uint8_t> ready_bytes_;
};

}  // namespace

bool PulseServerSilent() { return WaveInOpenProblem() == kNoAnswer; }

std::unique_ptr<WaveInSource> OpenPulseSource(WaveInHandle device, const PcmLayout& layout,
                                              const std::string& sourceName, uint32_t* error) {
  auto source = std::make_unique<PulseSource>(device, layout, sourceName);
  std::string problem;
  if (!source->Connect(1500, &problem)) {
    SetOpenProblem(problem);
    *error = kWaveNoDriver;
    return nullptr;
  }
  return source;
}

}  // namespace platform::detail
