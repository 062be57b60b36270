// The input setting, the reason of the last failed open, and the list of the server's
// sources (asked on a connection of its own, bounded in time).
#include "platform/sound_input_choice.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/wave_device_p.h"

namespace platform {

namespace {

// Built on first use, so the setting can be read or set even while other static objects are still
// being constructed.
std::string& OverrideSetting() {
  static std::string setting;
  return setting;
}

// One text per thread: WaveInOpenProblem reports only what was set on the calling thread.
thread_local std::string openProblem;

// Collects the answers to the two requests; it lives on the stack of ListSoundSources, and sources
// points at the caller's vector.
struct Listing {
  std::vector<SoundSource>* sources = nullptr;
  std::string defaultSink;
  bool sourcesDone = false;
  bool serverDone = false;
};

void OnSource(pa_context*, const pa_source_info* info, int eol, void* user) {
  auto* listing = static_cast<Listing*>(user);
  // The closing call of the listing has a nonzero eol and no source to read.
  if (eol != 0 || !info) {
    listing->sourcesDone = true;
    return;
  }
  SoundSource source;
  source.name = info->name ? info->name : "";
  source.description = info->description ? info->description : source.name;
  source.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
  listing->sources->push_back(source);
}

void OnServer(pa_context*, const pa_server_info* info, void* user) {
  auto* listing = static_cast<Listing*>(user);
  if (info && info->default_sink_name) listing->defaultSink = info->default_sink_name;
  listing->serverDone = true;
}

}  // namespace

void SetSoundInputSetting(const std::string& setting) { OverrideSetting() = setting; }

std::string SoundInputSetting() {
  // An empty setting counts as none and falls through to the environment variable; if that is
  // unset or empty too, the result is "default".
  if (!OverrideSetting().empty()) return OverrideSetting();
  const char* env = std::getenv("NERIX_SOUND_INPUT");
  return env && *env ? std::string(env) : std::string("default");
}

std::string WaveInOpenProblem() { return openProblem; }

namespace detail {
void SetOpenProblem(const std::string& problem) { openProblem = problem; }
}  // namespace detail

bool ListSoundSources(std::vector<SoundSource>* sources, std::string* defaultSinkMonitor,
                      int timeoutMs) {
  if (!sources) return false;
  sources->clear();
  // A plain main loop iterated without blocking, so that no answer can hold us past the
  // time given.
  pa_mainloop* loop = pa_mainloop_new();
  if (!loop) return false;
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Nerix");
  Listing listing;
  listing.sources = sources;
  bool ok = false;
  bool asked = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // NOAUTOSPAWN keeps a mere query from starting a sound server where none is running.
  if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    while (std::chrono::steady_clock::now() < until) {
      // With a block argument of 0 this returns at once when nothing is pending; the sleep below
      // keeps the wait from spinning.
      pa_mainloop_iterate(loop, 0, nullptr);
      const pa_context_state_t state = pa_context_get_state(context);
      if (!PA_CONTEXT_IS_GOOD(state)) break;
      if (state == PA_CONTEXT_READY && !asked) {
        asked = true;
        pa_operation* a = pa_context_get_source_info_list(context, OnSource, &listing);
        pa_operation* b = pa_context_get_server_info(context, OnServer, &listing);
        // Dropping the reference does not cancel the request; its callback still runs from the
        // loop.
        if (a) pa_operation_unref(a);
        if (b) pa_operation_unref(b);
        if (!a || !b) break;
      }
      if (listing.sourcesDone && listing.serverDone) {
        ok = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  if (context) {
    pa_context_disconnect(context);
    // Answers still on their way must not reach the listing after this returns.
    while (pa_mainloop_iterate(loop, 0, nullptr) > 0) {
    }
    pa_context_unref(context);
  }
  pa_mainloop_free(loop);
  // Written on failure too: a default sink "speakers" gives "speakers.monitor", and no sink name
  // gives an empty text.
  if (defaultSinkMonitor)
    *defaultSinkMonitor = listing.defaultSink.empty() ? "" : listing.defaultSink + ".monitor";
  // A list cut short by the time limit or a lost connection is not handed out.
  if (!ok) sources->clear();
  return ok;
}

}  // namespace platform
