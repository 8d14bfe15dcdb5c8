/*
 * Builds Qt style-sheet strings for titles, messages and push buttons. The two text styles end
 * with the default font's name, so a change to GetDefaultFont changes both of them.
 */
#include "styles.h"

namespace tavrinvpn {

std::string GetDefaultFont() { return "OpenSans-Semibold"; }

std::string GetStyleTitleText() {
  // The font name is appended last, right after "font-family:", so it must be a bare family name.
  return "font-size:25px;border:none;color:#283D32;font-family:" + GetDefaultFont();
}

std::string GetStyleMessageText() {
  return "color:#65696C;font-size:18px;border:none;font-family:" + GetDefaultFont();
}

std::string GetStyleButtonEnabled() {
  return "QPushButton{background-color: #0070D2;color: white;border:none;border-radius: 6px;}"
         "QPushButton:pressed{background-color: #1080E2;}";
}

std::string GetStyleButtonDisabled() {
  return "QPushButton{background-color: rgb(170,170,170);color: white;border:none;"
         "border-radius: 6px;}QPushButton:pressed{background-color: rgb(0,132,220);}";
}

}  // namespace tavrinvpn
