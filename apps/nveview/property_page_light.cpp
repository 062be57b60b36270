// "Light": the light source's colour (red 304, green 303, blue 302, "Choose..." 301) and
// specularity (trackbar 309, 1..255, a tick every 16), and the colour of the world's ambient
// light (red 307, green 306, blue 305, "Choose..." 308). "Choose..." starts the colour chooser
// with the object's stored colour and puts the chosen one into the group's fields. On OK the
// low 8 bits of each field the user changed become the channel. A world without an ambient
// light shows the ambient group disabled and writes nothing there.
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <memory>

#include "control_ids.h"
#include "viewer_document.h"
#include "number_text.h"
#include "property_sheet.h"
#include "vector/light_object.h"
#include "vector/vector_world.h"
#include "viewer_dialogs.h"

namespace {

using ColourIds = viewer::controls::ColourFields;

class ColourGroup {
 public:
  ColourGroup(QWidget* parent, NViewerDocument* app, NLightObject* light, const ColourIds& ids,
              QFormLayout* form)
      : app_(app), light_(light) {
    QLineEdit** fields[3] = {&red_, &green_, &blue_};
    const int fieldIds[3] = {ids.red, ids.green, ids.blue};
    const char* labels[3] = {"Red:", "Green:", "Blue:"};
    for (int i = 0; i < 3; ++i) {
      *fields[i] = new QLineEdit(parent);
      (*fields[i])->setObjectName(QString::number(fieldIds[i]));
      (*fields[i])->setMaxLength(120);
      form->addRow(labels[i], *fields[i]);
    }
    auto* choose = new QPushButton("Choose...", parent);
    choose->setObjectName(QString::number(ids.choose));
    choose->setAutoDefault(false);
    form->addRow("", choose);
    if (light) {
      Show(light->Colour().red, light->Colour().green, light->Colour().blue);
      for (QLineEdit* field : {red_, green_, blue_}) TrackEdits(field);
      QObject::connect(choose, &QPushButton::clicked, parent, [this, parent] { Choose(parent); });
    }
  }

  // Only the fields the user changed are written: on the ambient light's own sheet both
  // groups show the same object, and the untouched group must not undo the other's edit.
  void Apply() {
    if (!light_) return;
    NLightColour c = light_->Colour();
    Take(red_, c.red);
    Take(green_, c.green);
    Take(blue_, c.blue);
    light_->SetColour(c);
  }

 private:
  void Show(int r, int g, int b) {
    red_->setText(QString::number(r));
    green_->setText(QString::number(g));
    blue_->setText(QString::number(b));
  }
  // The low 8 bits of the field's number become the channel.
  static void Take(const QLineEdit* field, uint8_t& channel) {
    if (FieldChanged(field))
      channel = static_cast<uint8_t>(ParseInt(field->text().toStdString()) & 0xFF);
  }
  void Choose(QWidget* owner) {
    // The chooser starts from the stored colour, not from the fields.
    const NLightColour c = light_->Colour();
    const uint32_t initial = c.red | (c.green << 8) | (static_cast<uint32_t>(c.blue) << 16);
    uint32_t chosen = 0;
    if (app_->Dialogs().ChooseColour(owner, initial, &chosen))
      Show(chosen & 0xFF, (chosen >> 8) & 0xFF, (chosen >> 16) & 0xFF);
  }

  NViewerDocument* app_;
  NLightObject* light_;
  QLineEdit* red_ = nullptr;
  QLineEdit* green_ = nullptr;
  QLineEdit* blue_ = nullptr;
};

class LightPage : public NPropertyPage {
 public:
  LightPage(NViewerDocument* app, NLightObject* light) : light_(light) {
    auto* layout = new QVBoxLayout(this);
    auto* source = new QGroupBox("Lightsource", this);
    auto* sourceLayout = new QVBoxLayout(source);
    auto* colour = new QGroupBox("Colour", source);
    auto* colourForm = new QFormLayout(colour);
    lightColour_ = std::make_unique<ColourGroup>(colour, app, light, viewer::controls::kLightColour,
                                                 colourForm);
    auto* specularity = new QGroupBox("Specularity", source);
    auto* specularityLayout = new QVBoxLayout(specularity);
    specularity_ = new QSlider(Qt::Horizontal, specularity);
    specularity_->setObjectName(QString::number(viewer::controls::kSpecularity));
    specularity_->setRange(1, 255);
    specularity_->setTickInterval(16);
    specularity_->setTickPosition(QSlider::TicksBelow);
    specularity_->setValue(light->Specularity());
    shownSpecularity_ = specularity_->value();
    specularityLayout->addWidget(specularity_);
    sourceLayout->addWidget(colour);
    sourceLayout->addWidget(specularity);
    layout->addWidget(source);

    NLightObject* ambient = app->world ? app->world->Ambient() : nullptr;
    auto* ambientBox =
        new QGroupBox(ambient ? "Ambient Light" : "Ambient Light (the world has none)", this);
    auto* ambientColour = new QGroupBox("Colour", ambientBox);
    auto* ambientForm = new QFormLayout(ambientColour);
    auto* ambientLayout = new QVBoxLayout(ambientBox);
    ambientLayout->addWidget(ambientColour);
    ambientColour_ = std::make_unique<ColourGroup>(ambientColour, app, ambient,
                                                   viewer::controls::kAmbientColour, ambientForm);
    ambientBox->setEnabled(ambient != nullptr);
    layout->addWidget(ambientBox);
    layout->addStretch();
  }

  void Apply() override {
    lightColour_->Apply();
    ambientColour_->Apply();
    // A stored value outside the trackbar's range is kept unless the user moves it.
    if (specularity_->value() != shownSpecularity_) light_->SetSpecularity(specularity_->value());
  }

 private:
  NLightObject* light_;
  std::unique_ptr<ColourGroup> lightColour_;
  std::unique_ptr<ColourGroup> ambientColour_;
  QSlider* specularity_ = nullptr;
  int shownSpecularity_ = 0;
};

}  // namespace

NPropertyPage* MakeLightPage(NViewerDocument* app, NKnot<NObject>* light) {
  return new LightPage(app, static_cast<NLightObject*>(light));
}
