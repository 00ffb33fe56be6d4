/*
 * Shows validation messages beside their fields. bind_error walks the names in `inputs`, finds
 * each one's label in the window and fills it with the text message_of picks from `errors`, so an
 * error for a field not named there is not shown.
 */
#include "lib/errors/DisplayErrors.h"

#include <QLabel>
#include <QString>

#include <stdexcept>

#include "lib/core/GuiThread.h"

namespace {

using jsontext::Json;

// The text shown for one field's entry. The service sends a list of texts; a bare text is shown
// as it is, and any other value in its JSON form.
QString message_of(const std::string& field, const Json& entry) {
  const Json* shown = &entry;
  if (entry.is_array()) {
    if (entry.empty()) throw std::invalid_argument("Empty message list for field " + field);
    shown = &entry.front();
  }
  if (shown->is_string()) return QString::fromStdString(shown->get<std::string>());
  return QString::fromStdString(jsontext::compact(*shown));
}

}  // namespace

DisplayErrors::DisplayErrors(const Params& params) : params_(params) {}

void DisplayErrors::bind_error() {
  assert_gui_thread("DisplayErrors::bind_error");
  // Stands in for an absent member, so that absent and null take the same path.
  static const Json kNone = nullptr;
  const Json* errors_member = params_.json("errors");
  const Json* inputs_member = params_.json("inputs");
  const Json& errors = errors_member ? *errors_member : kNone;
  const Json& inputs = inputs_member ? *inputs_member : kNone;
  QObject* window = params_.ui();

  if (inputs.is_null()) return;
  if (!inputs.is_array()) throw std::invalid_argument("inputs is not a list of field names");
  if (window == nullptr) return;

  for (const Json& name_value : inputs) {
    if (!name_value.is_string()) throw std::invalid_argument("inputs holds a name that is not a text");
    const std::string name = name_value.get<std::string>();
    const bool found = errors.is_object() && errors.contains(name);
    auto* label = window->findChild<QLabel*>(QString::fromStdString(name + "_error"));
    // Skipped before message_of runs, so an empty message list throws only for a field that has a
    // label.
    if (label == nullptr) continue;
    // Setting an empty text clears the message of an earlier round.
    label->setText(found ? message_of(name, errors[name]) : QString());
  }
}
