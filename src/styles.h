/*
 * Declares the font-name and style-sheet getters that the dialogs apply to their widgets.
 */
#pragma once

#include <string>

namespace tavrinvpn {

std::string GetDefaultFont();
std::string GetStyleTitleText();
std::string GetStyleMessageText();
std::string GetStyleButtonEnabled();
std::string GetStyleButtonDisabled();

}  // namespace tavrinvpn
