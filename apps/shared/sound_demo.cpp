/*
 * Runs the sound input of a demo window: samples circulate between the device and the demo, and
 * the newest one is published through current_. StartRecording creates the samples and opens the
 * input; OnSoundEvent then hands each block back, while SoundTick retries a failed open and keeps
 * the window title in step with the input. Start, switch and retry all open through OpenInput, and
 * OnExit closes the input before it destroys the samples.
 */
#include "apps/shared/sound_demo.h"

#include <cstdlib>
#include <cstring>

#include "apps/shared/demo_frame.h"
#include "apps/shared/remembered_input.h"
#include "core/classic_mode.h"
#include "platform/process_priority.h"
#include "platform/sound_input_choice.h"

NSoundDemo* NSoundDemo::recordingDemo = nullptr;

// At least one sample is made whatever the count, because samples[0] is used without a check as
// the first block shown.
NSoundDemo::NSoundDemo(const char* title, const char* programName, int sampleCount,
                       NSample** current)
    : NApplication(title, MakeFourCC("APPN")),
      frame(this),
      samples(static_cast<size_t>(sampleCount > 0 ? sampleCount : 1)),
      program(programName),
      current_(current) {}

NSoundDemo::~NSoundDemo() {
  if (recordingDemo == this) recordingDemo = nullptr;
}

// Blocks only come back while a demo records (StartRecording installs this callback and
// OnExit closes the input before it stops recording), so the recording demo is the owner.
int32_t NSoundDemo::OnSoundEvent(int32_t event, NSoundInput* device, NSample* sample) {
  if (event == NSoundInput::kEventSample && sample) {
    device->AddBuffer(sample);
    if (NSoundDemo* demo = recordingDemo) {
      *demo->current_ = sample;
      if (!IsClassicMode()) demo->OnBlock();
    }
  }
  return 1;
}

int32_t NSoundDemo::OnExit() {
  SetPriority(platform::kPriorityIdle);
  SetTimerInterval(0);
  input.Reset();
  input.Close();
  if (recordingDemo == this) recordingDemo = nullptr;
  for (NSample& s : samples) s.Destroy();
  frame.Destroy();
  Close();
  return 1;
}

int32_t NSoundDemo::OnChar(int32_t character) {
  if (demo::IsQuitCharacter(character))
    Quit();
  else if (character == kCycleKey && !IsClassicMode())
    CycleInput();
  return 1;
}

int32_t NSoundDemo::OnKeyDown(int32_t virtualKey) {
  if (demo::HandleFrameKey(*this, virtualKey)) Quit();
  return 1;
}

void NSoundDemo::CycleInput() {
  std::vector<std::string> cycle{"default", "monitor"};
  std::vector<platform::SoundSource> sources;
  std::string monitor;
  if (platform::ListSoundSources(&sources, &monitor, 1000))
    for (const platform::SoundSource& source : sources)
      if (source.name != monitor) cycle.push_back("pulse:" + source.name);
  // With {default, monitor, pulse:a}, monitor at index 1 leads to 2, and pulse:a to (2 + 1) % 3 =
  // 0. A setting not in the list, such as a source that has gone, leaves next at 0, which is
  // default.
  size_t next = 0;
  for (size_t i = 0; i < cycle.size(); ++i)
    if (cycle[i] == openedSetting_) next = (i + 1) % cycle.size();
  SwitchInput(cycle[next]);
  demo::SaveRememberedInput(program, cycle[next]);
}

void NSoundDemo::SwitchInput(const std::string& setting) {
  // OpenInput reads the setting back from the platform, so it is set first. The samples are wiped
  // after the input is closed, to 128, the midpoint of unsigned 8-bit sound.
  platform::SetSoundInputSetting(setting);
  input.Reset();
  input.Close();
  for (NSample& s : samples)
    if (s.buffer) std::memset(s.buffer, 128, static_cast<size_t>(s.ByteSize()));
  *current_ = &samples[0];
  OpenInput();
}

int32_t NSoundDemo::OnActivate() {
  SetPriority(platform::kPriorityHigh);
  return 1;
}

int32_t NSoundDemo::OnDeactivate() {
  SetPriority(platform::kPriorityIdle);
  return 1;
}

void NSoundDemo::StartRecording() {
  for (NSample& s : samples) {
    s.Create(kFrames, kRate, 8, 1);
    if (s.buffer) std::memset(s.buffer, 128, static_cast<size_t>(s.ByteSize()));
  }
  *current_ = &samples[0];
  input.callback = OnSoundEvent;
  recording_ = true;
  recordingDemo = this;
  if (!IsClassicMode()) {
    demo::InstallQuitSignals();
    // The environment's choice wins over the one remembered from the last run.
    const char* env = std::getenv("NERIX_SOUND_INPUT");
    const std::string remembered = demo::LoadRememberedInput(program);
    platform::SetSoundInputSetting(env && *env ? std::string() : remembered);
  }
  OpenInput();
  SetTimerInterval(50);
  SetPriority(platform::kPriorityHigh);
}

bool NSoundDemo::SoundTick() {
  if (IsClassicMode() || !recording_) return true;
  if (demo::QuitSignalled()) {
    Quit();
    return false;
  }
  // The pause counts down only without a device. It doubles before the attempt because a
  // successful OpenInput sets it back to 20: failed tries come after 20, 40, 80 and then every 160
  // ticks.
  if (!input.device && retryable_ && --retryTicks_ <= 0) {
    retryWait_ = retryWait_ * 2 > kLongestRetryTicks ? kLongestRetryTicks : retryWait_ * 2;
    retryTicks_ = retryWait_;
    OpenInput();
  }
  FollowStatus();
  return soundLive;
}

void NSoundDemo::OpenInput() {
  openedSetting_ = platform::SoundInputSetting();
  retryable_ = openedSetting_.rfind("file:", 0) != 0 && openedSetting_ != "none";
  if (input.Open(&samples[0])) {
    for (NSample& s : samples) input.AddBuffer(&s);
    retryWait_ = retryTicks_ = kFirstRetryTicks;
  } else {
    openProblem_ = platform::WaveInOpenProblem();
    // The text must not be empty, or FollowStatus would show the failed open as an input waiting
    // for sound.
    if (openProblem_.empty()) openProblem_ = "the recording device cannot be opened";
  }
  if (!IsClassicMode()) FollowStatus();
}

void NSoundDemo::FollowStatus() {
  platform::WaveInStatus status;
  if (input.device)
    platform::WaveInGetStatus(input.device, &status);
  else
    status.problem = openProblem_;
  soundLive = input.device && status.live;
  std::string title = program + " - ";
  if (!dataProblem.empty()) title += dataProblem + "; ";
  if (!status.problem.empty())
    title += "no sound: " + status.problem;
  else if (soundLive)
    title += status.source;
  else
    title += status.source + " (waiting for sound)";
  // This runs at every tick, so an unchanged title ends it here. When only dataProblem changed the
  // title, comparing with reportedProblem_ keeps the same sound problem from being reported twice.
  if (title == shownTitle) return;
  if (!status.problem.empty() && status.problem != reportedProblem_)
    demo::Report(program, "no sound: " + status.problem);
  if (soundLive && !reportedProblem_.empty()) demo::Report(program, "sound from " + status.source);
  reportedProblem_ = status.problem;
  shownTitle = title;
  platform::SetWindowTitle(window, title);
}
