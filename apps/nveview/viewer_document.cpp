#include "viewer_document.h"

#include <QTemporaryDir>
#include <QUndoCommand>

#include <cstdio>

#include "object_kind.h"
#include "raster/raster_engine16.h"
#include "vector/vector_world.h"

namespace {

// How long an edit of a panel waits for a frame before it is kept for later: short enough that
// the panel answers at once, long enough that ordinary frames never make an edit wait.
constexpr std::chrono::milliseconds kEditPatience{40};

// The world file images that undo keeps pass through one scratch folder of the program.
const QTemporaryDir& ScratchDir() {
  static QTemporaryDir dir;
  return dir;
}

std::string ScratchPath(const char* name) {
  return (ScratchDir().path() + "/" + name).toStdString();
}

bool ReadAll(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    out.insert(out.end(), buffer, buffer + got);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

// Pre-order position of an object in the world's tree, -1 when it is not there.
int PositionOf(NVectorWorld* world, const NKnot<NObject>* object) {
  if (!object) return -1;
  int i = 0;
  for (NKnot<NObject>* k = world->tree.first; k; k = world->tree.Next(k), ++i)
    if (k == object) return i;
  return -1;
}

NKnot<NObject>* ObjectAt(NVectorWorld* world, int position) {
  if (position < 0) return nullptr;
  int i = 0;
  for (NKnot<NObject>* k = world->tree.first; k; k = world->tree.Next(k), ++i)
    if (i == position) return k;
  return nullptr;
}

// One undo step: the world before and after an edit.
class SnapshotCommand : public QUndoCommand {
 public:
  SnapshotCommand(NViewerDocument* doc, const QString& text, int mergeId,
                  std::unique_ptr<NViewerDocument::Snapshot> before,
                  std::unique_ptr<NViewerDocument::Snapshot> after)
      : QUndoCommand(text),
        doc_(doc),
        mergeId_(mergeId),
        before_(std::move(before)),
        after_(std::move(after)) {}
  int id() const override { return mergeId_; }
  bool mergeWith(const QUndoCommand* other) override {
    auto* next = static_cast<const SnapshotCommand*>(other);
    // This step now ends where the next one ended; it still begins where it began.
    after_ = std::make_unique<NViewerDocument::Snapshot>(*next->after_);
    return true;
  }
  void undo() override { doc_->Restore(*before_); }
  void redo() override {
    // The edit itself has already been done when the step is pushed.
    if (pushed_) doc_->Restore(*after_);
    pushed_ = true;
  }

 private:
  NViewerDocument* doc_;
  int mergeId_;
  std::unique_ptr<NViewerDocument::Snapshot> before_, after_;
  bool pushed_ = false;
};

}  // namespace

NViewerDocument::NViewerDocument(NViewerDialogs& dialogs) : dialogs_(dialogs) {
  undo_.setUndoLimit(100);
  connect(&undo_, &QUndoStack::cleanChanged, this, [this] { Q_EMIT titleChanged(); });
}

NViewerDocument::~NViewerDocument() { Shutdown(); }

bool NViewerDocument::StartEngine() {
  if (!engine_) engine_ = new NRasterEngine16;
  systemReady_ = system_.Init(engine_) == 1;
  return systemReady_;
}

void NViewerDocument::CreateWorld() {
  auto* fresh = new NVectorWorld(nullptr, NVectorWorld::kTagWorld);
  fresh->NewWorld();
  ReplaceWorld(fresh, kNoName);
}

void NViewerDocument::Shutdown() {
  AwaitFrame();
  undo_.clear();
  currentObject = controlledObject = nullptr;
  currentCamera = nullptr;
  currentLight = nullptr;
  delete world;
  world = nullptr;
  if (systemReady_) system_.Shutdown();
  systemReady_ = false;
  delete engine_;
  engine_ = nullptr;
}

void NViewerDocument::ReplaceWorld(NVectorWorld* fresh, const std::string& fileName,
                                   const std::string& imported) {
  if (!fresh) return;
  AwaitFrame();
  NVectorWorld* old = world;
  world = fresh;
  worldFileName = fileName;
  importedFrom = imported;
  importNotes.clear();
  // The history belongs to the old world.
  editDepth_ = 0;
  before_.reset();
  undo_.clear();
  unrecorded_ = false;
  BindWorld();
  delete old;
  Q_EMIT worldReplaced();
  Q_EMIT titleChanged();
  Q_EMIT pictureChanged();
}

void NViewerDocument::BindWorld() {
  AwaitFrame();
  if (!world) return;
  currentObject = controlledObject = world->Root();
  currentLight = world->Light();
  currentCamera = world->Camera();
  system_.AttachWorld(world);
  ValidateSelections();
}

void NViewerDocument::ValidateSelections() {
  AwaitFrame();
  if (!world) return;
  auto contained = [this](Knot* k) { return k && world->Contains(k); };
  if (!contained(currentObject)) currentObject = world->Root();
  if (!contained(controlledObject)) controlledObject = world->Root();
  if (!contained(currentCamera)) currentCamera = world->Camera();
  if (!contained(currentLight)) currentLight = world->Light();
  world->SelectCamera(currentCamera);
  world->SelectLight(currentLight);
  world->UpdateAll(true);
  Q_EMIT treeChanged();
  Q_EMIT pictureChanged();
}

void NViewerDocument::SelectObject(Knot* object) {
  AwaitFrame();
  if (!world || !object || !world->Contains(object)) return;
  currentObject = object;
  if (IsExactly<NCameraObject>(object)) {
    currentCamera = static_cast<NCameraObject*>(object);
    world->SelectCamera(object);
  } else if (IsExactly<NLightObject>(object)) {
    currentLight = static_cast<NLightObject*>(object);
    world->SelectLight(object);
  } else {
    controlledObject = object;
  }
  Q_EMIT selectionChanged();
  Q_EMIT pictureChanged();
}

void NViewerDocument::MarkSaved() {
  unrecorded_ = false;
  undo_.setClean();
  Q_EMIT titleChanged();
}

void NViewerDocument::MarkModified() {
  const bool was = Modified();
  unrecorded_ = true;
  if (!was) Q_EMIT titleChanged();
}

void NViewerDocument::ObjectsChanged() {
  Q_EMIT objectsChanged();
  Q_EMIT pictureChanged();
}

void NViewerDocument::BeginEdit(const QString& text, int mergeId) {
  AwaitFrame();
  if (!world) return;
  if (editDepth_++ > 0) return;
  editText_ = text;
  editMergeId_ = mergeId;
  before_ = std::make_unique<Snapshot>();
  // Without a picture of the world before, the edit still happens; it only cannot be undone.
  if (!Take(*before_)) before_.reset();
}

void NViewerDocument::EndEdit() {
  AwaitFrame();
  if (editDepth_ <= 0) return;
  if (--editDepth_ > 0) return;
  std::unique_ptr<Snapshot> before = std::move(before_);
  if (!world) return;
  auto after = std::make_unique<Snapshot>();
  if (!before || !Take(*after)) {
    MarkModified();
    return;
  }
  // A gesture that changed nothing (a press that was released at once) is no step.
  if (before->bytes == after->bytes) return;
  undo_.push(
      new SnapshotCommand(this, editText_, editMergeId_, std::move(before), std::move(after)));
}

bool NViewerDocument::SaveToBytes(std::vector<uint8_t>& out) {
  AwaitFrame();
  out.clear();
  if (!world) return false;
  const std::string path = ScratchPath("snapshot.nve");
  const bool ok = world->Save(path.c_str()) && ReadAll(path, out);
  std::remove(path.c_str());
  return ok;
}

bool NViewerDocument::Take(Snapshot& out) {
  if (!SaveToBytes(out.bytes)) return false;
  const Knot* selected[7] = {currentObject,   controlledObject, currentCamera,   currentLight,
                             world->Camera(), world->Light(),   world->Ambient()};
  for (int i = 0; i < 7; ++i) out.selections[i] = PositionOf(world, selected[i]);
  return true;
}

bool NViewerDocument::Restore(const Snapshot& snapshot) {
  AwaitFrame();
  if (!world) return false;
  const std::string path = ScratchPath("restore.nve");
  auto* fresh = new NVectorWorld(nullptr, NVectorWorld::kTagWorld);
  const bool ok = WriteAll(path, snapshot.bytes) && fresh->Load(path.c_str());
  std::remove(path.c_str());
  if (!ok) {
    delete fresh;
    return false;
  }
  // The stored ids need not be unique: take the selections by their places in the tree.
  const int* s = snapshot.selections;
  if (Knot* k = ObjectAt(fresh, s[4])) fresh->SelectCamera(k);
  if (Knot* k = ObjectAt(fresh, s[5])) fresh->SelectLight(k);
  if (Knot* k = ObjectAt(fresh, s[6])) fresh->SelectAmbient(k);
  fresh->ChooseMissingSelections();
  NVectorWorld* old = world;
  world = fresh;
  system_.AttachWorld(world);
  currentObject = ObjectAt(world, s[0]);
  controlledObject = ObjectAt(world, s[1]);
  Knot* camera = ObjectAt(world, s[2]);
  Knot* light = ObjectAt(world, s[3]);
  currentCamera = IsExactly<NCameraObject>(camera) ? static_cast<NCameraObject*>(camera) : nullptr;
  currentLight = IsExactly<NLightObject>(light) ? static_cast<NLightObject*>(light) : nullptr;
  delete old;
  restoring_ = true;
  ValidateSelections();
  Q_EMIT worldReplaced();
  restoring_ = false;
  Q_EMIT titleChanged();
  return true;
}

bool NViewerDocument::StartFrame(NFrame* frame, std::function<void()> done) {
  if (!world || !frame) return false;
  return renderer_.Start(
      [this, frame] {
        system_.SetFrame(frame, frame);
        system_.RenderFrame();
      },
      [this, done = std::move(done)] {
        // Delivered by this object's thread; dropped with the object if it goes first.
        if (done) QMetaObject::invokeMethod(this, done, Qt::QueuedConnection);
      });
}

void NViewerDocument::AwaitFrame() {
  renderer_.Wait();
  RunKept();
}

void NViewerDocument::EditWhenFree(std::function<void()> edit) {
  if (!edit) return;
  // Behind edits already kept it is kept too, without waiting again: they keep their order.
  const bool waiting = !kept_.empty();
  kept_.push_back(std::move(edit));
  if (waiting ? !renderer_.Busy() : renderer_.WaitFor(kEditPatience)) RunKept();
}

void NViewerDocument::RunKept() {
  // An edit that itself waits for the frame (BeginEdit does) must not start the queue again:
  // the loop below goes on with the next edit once it returns.
  if (runningKept_) return;
  runningKept_ = true;
  while (!kept_.empty()) {
    std::function<void()> edit = std::move(kept_.front());
    kept_.pop_front();
    edit();
  }
  runningKept_ = false;
}
