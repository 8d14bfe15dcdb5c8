#pragma once

#include <string>

namespace tavrinvpn {

// Kinds of message dialog; the key of the dialog's layout table. There is no kind 1.
enum MessageDlgType : int {
  kMessageDlgUsePhoneSelectLocation = 0,
  kMessageDlgConnecting = 2,
  kMessageDlgConnected = 3,
  kMessageDlgDisconnected = 4,
  kMessageDlgUpgrade = 5,
  kMessageDlgInfo = 6,
  kMessageDlgUsePhoneCreateAccount = 7,
  kMessageDlgUpgradeToVip = 8,
};

// Status pictures that replace the layout's picture.
enum MessageDlgIcon : int {
  kMessageIconNone = 0,
  kMessageIconOk = 1,
  kMessageIconInfo = 2,
  kMessageIconError = 3,
};

// One element of a message dialog: geometry, text (or picture file name) and style sheet.
struct MessageDlgItem {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  std::string text;
  std::string style;
};

// The picture, title and message of one kind of dialog.
struct MessageDlgData {
  MessageDlgData() = default;
  MessageDlgData(MessageDlgItem icon, MessageDlgItem title, MessageDlgItem text)
      : icon(std::move(icon)), title(std::move(title)), text(std::move(text)) {}

  MessageDlgItem icon;
  MessageDlgItem title;
  MessageDlgItem text;
};

}  // namespace tavrinvpn
