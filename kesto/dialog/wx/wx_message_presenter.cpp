#include "kesto/dialog/wx/wx_message_presenter.h"

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "kesto/dialog/wx/wx_text.h"

namespace kesto::dialog {
namespace {

using namespace standins;

struct StylePair {
  unsigned mask, platform;
  long toolkit;
};

// Buttons, icon and default button, each a field of the platform's style.
const StylePair kStyles[] = {
    {0x000F, kMbOk, wxOK},
    {0x000F, kMbOkCancel, wxOK | wxCANCEL},
    {0x000F, kMbYesNo, wxYES_NO},
    {0x00F0, 0, wxICON_NONE},
    {0x00F0, kMbIconError, wxICON_ERROR},
    {0x00F0, kMbIconQuestion, wxICON_QUESTION},
    {0x0F0F, kMbOkCancel | kMbDefButton2, wxCANCEL_DEFAULT},
    {0x0F0F, kMbYesNo | kMbDefButton2, wxNO_DEFAULT},
};

const struct {
  int toolkit, platform;
} kAnswers[] = {{wxID_OK, kIdOk}, {wxID_CANCEL, kIdCancel}, {wxID_YES, kIdYes}, {wxID_NO, kIdNo}};

// The toolkit's style for a box of the platform's style.
long wxMessageStyle(unsigned style) {
  long result = 0;
  for (const StylePair& pair : kStyles) {
    if ((style & pair.mask) == pair.platform) result |= pair.toolkit;
  }
  return result;
}

// The platform's button for the toolkit's answer.
int platformButton(int wxAnswer) {
  for (const auto& answer : kAnswers) {
    if (answer.toolkit == wxAnswer) return answer.platform;
  }
  return kIdCancel;  // a box closed without a button
}

}  // namespace

WxMessagePresenter::WxMessagePresenter(wxWindow* owner, GuiCalls* calls,
                                       int (*defaultButton)(unsigned style))
    : owner_(owner), calls_(calls), defaultButton_(defaultButton) {}

int WxMessagePresenter::present(const std::string& text, const std::string& caption,
                                unsigned style) {
  // Centred on the owner, or on the screen.
  auto show = [owner = owner_, text, caption, style] {
    wxMessageDialog box(owner, toWx(text), toWx(caption), wxMessageStyle(style) | wxCENTRE);
    return platformButton(box.ShowModal());
  };
  if (calls_ == nullptr) return show();
  return calls_->get<int>(show, defaultButton_(style));
}

void WxMessagePresenter::beep(unsigned) {
  if (calls_ == nullptr) {
    wxBell();
  } else {
    calls_->post([] { wxBell(); });
  }
}

}  // namespace kesto::dialog
