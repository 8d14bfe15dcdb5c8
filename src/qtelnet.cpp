/*
 * Runs the client side of telnet over a TCP socket. Bytes read on readyRead pass one at a time
 * through a state machine that strips commands, folds line-end pairs into one LF and hands the
 * rest out through newData. Negotiation requests are answered by the four reply helpers, which
 * record per option what was asked and answered in four 256-entry tables, so a repeated request
 * gets no second answer. Answer writes those replies and aborts the connection when too much waits
 * unsent. Outgoing text goes through transpose, and resetProtocol clears the negotiation state
 * before each new connection.
 */
#include "qtelnet.h"

#include <QHostAddress>

#include <cstring>

namespace {

// Command bytes that follow an IAC (255); IAC IAC stands for one data byte 255.
constexpr unsigned char kIac = 255;
constexpr unsigned char kDont = 254;
constexpr unsigned char kDo = 253;
constexpr unsigned char kWont = 252;
constexpr unsigned char kWill = 251;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;
constexpr unsigned char kEor = 239;

// Options this client agrees to or acts on; every other option is refused in the negotiation
// states.
constexpr unsigned char kBinary = 0;
constexpr unsigned char kEcho = 1;
constexpr unsigned char kOption2 = 2;
constexpr unsigned char kTerminalType = 24;
constexpr unsigned char kEndOfRecord = 25;
constexpr unsigned char kWindowSize = 31;

// Sent as the terminal name when the peer asks for the terminal type.
constexpr char kTerminalName[] = "KorvelTerminal";

}  // namespace

const char QTelnet::IACWILL[2] = {static_cast<char>(kIac), static_cast<char>(kWill)};
const char QTelnet::IACWONT[2] = {static_cast<char>(kIac), static_cast<char>(kWont)};
const char QTelnet::IACDO[2] = {static_cast<char>(kIac), static_cast<char>(kDo)};
const char QTelnet::IACDONT[2] = {static_cast<char>(kIac), static_cast<char>(kDont)};
const char QTelnet::IACSB[2] = {static_cast<char>(kIac), static_cast<char>(kSb)};
const char QTelnet::IACSE[2] = {static_cast<char>(kIac), static_cast<char>(kSe)};
// Static, so shared by every instance: sendTelnetControl overwrites the second byte before each
// write, and setCustomCR and setCustomCRLF change the line ends of all sockets at once.
char QTelnet::_sendCodeArray[2] = {static_cast<char>(kIac), 0};
char QTelnet::_arrCRLF[2] = {13, 10};
char QTelnet::_arrCR[2] = {13, 0};

// Both sizes start at -1 x -1 and compare equal, so no window size is sent until _windowSize
// changes. The read buffer limit bounds how much peer data, and so how many answers, one readyRead
// can bring.
QTelnet::QTelnet(QObject* parent)
    : QTcpSocket(parent), _windowSize(-1, -1), _lastWindowSize(-1, -1) {
  resetProtocol();
  std::memset(_incoming, 0, sizeof _incoming);
  std::memset(_processed, 0, sizeof _processed);
  setReadBufferSize(kReadAhead);
  connect(this, &QAbstractSocket::errorOccurred, this, &QTelnet::socketError);
  connect(this, &QIODevice::readyRead, this, &QTelnet::onReadyRead);
}

QTelnet::~QTelnet() = default;

void QTelnet::connectToHost(const QString& host, quint16 port) {
  // A call while connected is ignored, so a running session is never torn down by a second
  // connect.
  if (isConnected()) return;
  resetProtocol();
  // abort drops any half-open or closing socket at once, so the new connection starts from an idle
  // socket.
  abort();
  QTcpSocket::connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void QTelnet::resetProtocol() {
  std::memset(_receivedDo, 0, sizeof _receivedDo);
  std::memset(_receivedWill, 0, sizeof _receivedWill);
  std::memset(_sentDoReply, 0, sizeof _sentDoReply);
  std::memset(_sentWillReply, 0, sizeof _sentWillReply);
  _state = 0;
  _subnegotiation.clear();
  _subnegotiationOption = 0;
  _lastWindowSize = QSize(-1, -1);
}

QString QTelnet::peerInfo() const {
  return QString("%1 (%2):%3").arg(peerName()).arg(peerAddress().toString()).arg(peerPort());
}

bool QTelnet::isConnected() const { return state() == QAbstractSocket::ConnectedState; }

// _receivedDo holds kDo for an option once the peer's DO for it was handled.
bool QTelnet::testBinaryMode() const { return _receivedDo[kBinary] == kDo; }

void QTelnet::sendData(const QByteArray& data) {
  if (isConnected()) transpose(data.constData(), data.size());
}

// Each byte is written on its own. Outside binary mode CR becomes _arrCR and LF becomes _arrCRLF;
// a 255 byte is doubled in every mode so the peer does not read it as a command. With the
// defaults, "a\n" is written as 'a', 13, 10.
void QTelnet::transpose(const char* data, int len) {
  for (int i = 0; i < len; ++i) {
    const char c = data[i];
    if (c == 13 && !testBinaryMode()) {
      QTcpSocket::write(_arrCR, 2);
    } else if (c == 10 && !testBinaryMode()) {
      QTcpSocket::write(_arrCRLF, 2);
    } else if (static_cast<unsigned char>(c) == kIac) {
      const char doubled[2] = {static_cast<char>(kIac), static_cast<char>(kIac)};
      QTcpSocket::write(doubled, 2);
    } else {
      QTcpSocket::write(&c, 1);
    }
  }
}

qint64 QTelnet::write(char c) { return QTcpSocket::write(&c, 1); }

void QTelnet::setCustomCR(char first, char second) {
  _arrCR[0] = first;
  _arrCR[1] = second;
}

void QTelnet::setCustomCRLF(char first, char second) {
  _arrCRLF[0] = first;
  _arrCRLF[1] = second;
}

qint64 QTelnet::sendTelnetControl(char code) {
  _sendCodeArray[1] = code;
  return QTcpSocket::write(_sendCodeArray, 2);
}

qint64 QTelnet::writeCustomCRLF() { return QTcpSocket::write(_arrCRLF, 2); }

qint64 QTelnet::writeCustomCR() { return QTcpSocket::write(_arrCR, 2); }

// Frames the payload as IAC SB code payload IAC SE; with len 0 or less only the frame and code go
// out. Returns the sum of the write results.
qint64 QTelnet::sendSB(char code, char* buffer, int len) {
  qint64 written = QTcpSocket::write(IACSB, 2);
  written += QTcpSocket::write(&code, 1);
  if (len > 0) written += QTcpSocket::write(buffer, len);
  written += QTcpSocket::write(IACSE, 2);
  return written;
}

// Sent only after the peer's DO for the window-size option and only when the size differs from the
// last one sent; resetProtocol sets the last size to -1 x -1, so after a reconnect any real size
// is sent again.
void QTelnet::sendWindowSize() {
  if (!isConnected() || _receivedDo[kWindowSize] != kDo || _windowSize == _lastWindowSize) {
    return;
  }
  _lastWindowSize = _windowSize;
  // Width, then height, each as two bytes with the high byte first: 80 x 24 gives 0, 80, 0, 24.
  char size[4] = {static_cast<char>((_windowSize.width() >> 8) & 0xFF),
                  static_cast<char>(_windowSize.width() & 0xFF),
                  static_cast<char>((_windowSize.height() >> 8) & 0xFF),
                  static_cast<char>(_windowSize.height() & 0xFF)};
  sendSB(static_cast<char>(kWindowSize), size, 4);
}

// Answers only a terminal-type subnegotiation whose first payload byte is 1 (SEND), replying IS
// (0) followed by the terminal name; every other subnegotiation is dropped.
void QTelnet::handleSB() {
  if (_subnegotiationOption != kTerminalType || _subnegotiation.isEmpty() ||
      _subnegotiation.at(0) != 1) {
    return;
  }
  QByteArray reply(IACSB, 2);
  reply.append(static_cast<char>(kTerminalType));
  reply.append('\0');
  reply.append(kTerminalName, static_cast<int>(sizeof kTerminalName - 1));
  reply.append(IACSE, 2);
  Answer(reply.constData(), reply.size());
}

// Skipped when this same reply was already sent for a WILL of this option, so a peer that repeats
// WILL gets one answer and the negotiation cannot loop. The other three helpers keep the same rule
// with their own pair of tables.
void QTelnet::willsReply(char option, char reply) {
  const unsigned char i = Index(option);
  if (_sentDoReply[i] == static_cast<unsigned char>(reply) && _receivedWill[i] == kWill) return;
  const char answer[3] = {static_cast<char>(kIac), reply, option};
  Answer(answer, 3);
  _sentDoReply[i] = static_cast<unsigned char>(reply);
  _receivedWill[i] = kWill;
}

void QTelnet::wontsReply(char option, char reply) {
  const unsigned char i = Index(option);
  if (_sentDoReply[i] == static_cast<unsigned char>(reply) && _receivedWill[i] == kWont) return;
  const char answer[3] = {static_cast<char>(kIac), reply, option};
  Answer(answer, 3);
  _sentDoReply[i] = static_cast<unsigned char>(reply);
  _receivedWill[i] = kWont;
}

// DO requests are tracked in _sentWillReply and _receivedDo; testBinaryMode and sendWindowSize
// read the latter.
void QTelnet::doesReply(char option, char reply) {
  const unsigned char i = Index(option);
  if (_sentWillReply[i] == static_cast<unsigned char>(reply) && _receivedDo[i] == kDo) return;
  const char answer[3] = {static_cast<char>(kIac), reply, option};
  Answer(answer, 3);
  _sentWillReply[i] = static_cast<unsigned char>(reply);
  _receivedDo[i] = kDo;
}

void QTelnet::dontsReply(char option, char reply) {
  const unsigned char i = Index(option);
  if (_sentWillReply[i] == static_cast<unsigned char>(reply) && _receivedDo[i] == kDont) return;
  const char answer[3] = {static_cast<char>(kIac), reply, option};
  Answer(answer, 3);
  _sentWillReply[i] = static_cast<unsigned char>(reply);
  _receivedDo[i] = kDont;
}

// Handles the first len bytes of _incoming and writes the data bytes to _processed, returning
// their count, which never exceeds len, so _processed cannot overflow. _state persists across
// calls, so a command split between two reads resumes where it stopped.
qint64 QTelnet::doTelnetInProtocol(qint64 len) {
  if (len > kBufferSize) len = kBufferSize;
  qint64 out = 0;
  for (qint64 i = 0; i < len; ++i) {
    const unsigned char byte = static_cast<unsigned char>(_incoming[i]);
    const char option = static_cast<char>(byte);
    switch (_state) {
      case 0:
        // CR and LF are held back. A following CR or LF turns the pair into one LF, so 'a' 13 10
        // 'b' gives 'a' 10 'b'. Any other data byte replaces the held line end, and an IAC after
        // it drops it.
        if (byte == 13) {
          _state = 10;
        } else if (byte == 10) {
          _state = 11;
        } else if (byte == kIac) {
          _state = 1;
        } else {
          _processed[out++] = option;
        }
        break;
      case 1:
        _state = 0;
        // IAC EOR signals the end of a record; an unknown command byte after IAC is ignored and
        // the state returns to data.
        if (byte == kEor) {
          emit endOfRecord();
        } else if (byte == kSb) {
          _subnegotiation.clear();
          _state = 2;
        } else if (byte == kWill) {
          _state = 3;
        } else if (byte == kDo) {
          _state = 4;
        } else if (byte == kWont) {
          _state = 5;
        } else if (byte == kDont) {
          _state = 6;
        } else if (byte == kIac) {
          _processed[out++] = option;
        }
        break;
      // The byte after IAC SB names the option whose payload follows.
      case 2:
        if (byte == kIac) {
          _state = 7;
        } else {
          _subnegotiation.clear();
          _subnegotiationOption = static_cast<signed char>(option);
          _state = 8;
        }
        break;
      case 3:
        // The peer's WILL is accepted for three options and for ECHO, where the peer echoing means
        // local echo stops; any other option gets DONT.
        if (byte == kBinary || byte == kOption2 || byte == kEndOfRecord) {
          willsReply(option, static_cast<char>(kDo));
        } else if (byte == kEcho) {
          emit echoLocal(false);
          willsReply(option, static_cast<char>(kDo));
        } else {
          willsReply(option, static_cast<char>(kDont));
        }
        _state = 0;
        break;
      case 4:
        if (byte == kBinary || byte == kOption2 || byte == kTerminalType) {
          doesReply(option, static_cast<char>(kWill));
        } else if (byte == kEcho) {
          doesReply(option, static_cast<char>(kWill));
          emit echoLocal(true);
        } else if (byte == kWindowSize) {
          // Window size bypasses doesReply, so the WILL is sent on every DO, and the current size
          // follows at once; sendWindowSize still skips an unchanged size.
          _receivedDo[kWindowSize] = kDo;
          _sentWillReply[kWindowSize] = kWill;
          const char answer[3] = {static_cast<char>(kIac), static_cast<char>(kWill), option};
          Answer(answer, 3);
          sendWindowSize();
        } else {
          doesReply(option, static_cast<char>(kWont));
        }
        _state = 0;
        break;
      case 5:
        // The peer stops echoing, so local echo resumes.
        if (byte == kEcho) emit echoLocal(true);
        wontsReply(option, static_cast<char>(kDont));
        _state = 0;
        break;
      case 6:
        dontsReply(option, static_cast<char>(kWont));
        if (byte == kEcho) emit echoLocal(false);
        _state = 0;
        break;
      // IAC IAC right after SB opens a payload with option -1, which handleSB never answers; any
      // other byte abandons the subnegotiation.
      case 7:
        if (byte == kIac) {
          _subnegotiation.clear();
          _subnegotiationOption = -1;
          _state = 8;
        } else {
          _state = 0;
        }
        break;
      case 8:
        if (byte == kIac) {
          _state = 9;
        } else if (_subnegotiation.size() < kMaxSubnegotiation) {
          _subnegotiation.append(option);
        }
        break;
      case 9:
        // IAC SE ends the subnegotiation. IAC SB handles it and opens another. IAC IAC adds a
        // literal 255. Any other byte discards it.
        if (byte == kSe) {
          handleSB();
          _subnegotiationOption = 0;
          _subnegotiation.clear();
          _state = 0;
        } else if (byte == kSb) {
          handleSB();
          _subnegotiation.clear();
          _state = 2;
        } else if (byte == kIac) {
          if (_subnegotiation.size() < kMaxSubnegotiation) _subnegotiation.append(option);
          _state = 8;
        } else {
          _subnegotiation.clear();
          _subnegotiationOption = 0;
          _state = 0;
        }
        break;
      case 10:
      case 11:
        if (byte == 13 || byte == 10) {
          _processed[out++] = 10;
          _state = 0;
        } else if (byte == kIac) {
          _state = 1;
        } else {
          _processed[out++] = option;
          _state = 0;
        }
        break;
      default:
        _state = 0;
        break;
    }
  }
  return out;
}

void QTelnet::Answer(const char* data, int len) {
  // The limit counts bytes already queued: with 64 KiB waiting, one more 3-byte answer aborts the
  // connection.
  if (!isOpen()) return;  // dropped earlier in this read
  if (bytesToWrite() + len > kMaxQueuedAnswers) {
    abort();
    return;
  }
  QTcpSocket::write(data, len);
}

// Every socket error ends in an orderly disconnect.
void QTelnet::socketError(QAbstractSocket::SocketError) { disconnectFromHost(); }

// Drains what Qt has buffered in chunks of at most kBufferSize. The buffer passed with newData is
// _processed itself, which the next chunk overwrites.
void QTelnet::onReadyRead() {
  // An answer may have dropped the connection; nothing is read after that.
  while (isOpen()) {
    const qint64 n = read(_incoming, kBufferSize);
    if (n == 0) return;
    if (n < 0) {
      // A failed read cannot succeed on retry: give the connection up.
      disconnectFromHost();
      return;
    }
    const qint64 k = doTelnetInProtocol(n);
    if (k > 0) emit newData(_processed, static_cast<int>(k));
  }
}
