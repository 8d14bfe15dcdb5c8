#pragma once

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTcpSocket>

// A TCP socket that speaks the client side of the telnet protocol: it answers option
// negotiation, strips telnet commands from what it receives and translates line ends when
// sending.
class QTelnet : public QTcpSocket {
  Q_OBJECT

 public:
  explicit QTelnet(QObject* parent = nullptr);
  ~QTelnet() override;

  // Connects unless already connected; the negotiation state starts afresh.
  virtual void connectToHost(const QString& host, quint16 port);
  void resetProtocol();
  QString peerInfo() const;
  bool isConnected() const;
  // The peer asked for binary transmission.
  bool testBinaryMode() const;

  void sendData(const QByteArray& data);
  void transpose(const char* data, int len);
  qint64 write(char c);
  void setCustomCR(char first, char second);
  void setCustomCRLF(char first, char second);
  qint64 sendTelnetControl(char code);
  qint64 writeCustomCRLF();
  qint64 writeCustomCR();
  qint64 sendSB(char code, char* buffer, int len);
  void sendWindowSize();
  void handleSB();
  void willsReply(char option, char reply);
  void wontsReply(char option, char reply);
  void doesReply(char option, char reply);
  void dontsReply(char option, char reply);
  qint64 doTelnetInProtocol(qint64 len);

  // Longest subnegotiation payload kept; a peer cannot make the client buffer more.
  static constexpr int kMaxSubnegotiation = 512;
  static constexpr int kBufferSize = 1500;
  // A peer that keeps asking and never reads would make the answers pile up without end:
  // once this much waits unsent, the connection is dropped.
  static constexpr qint64 kMaxQueuedAnswers = 64 * 1024;
  // What Qt reads from the peer ahead of us, so one read never brings more answers than a
  // reading peer takes in stride.
  static constexpr qint64 kReadAhead = 16 * 1024;

  static const char IACWILL[2];
  static const char IACWONT[2];
  static const char IACDO[2];
  static const char IACDONT[2];
  static const char IACSB[2];
  static const char IACSE[2];
  static char _sendCodeArray[2];
  static char _arrCRLF[2];
  static char _arrCR[2];

 signals:
  void newData(const char* buff, int len);
  void endOfRecord();
  void echoLocal(bool echo);

 public slots:
  void socketError(QAbstractSocket::SocketError err);
  void onReadyRead();

 private:
  // The option tables are indexed by the option byte read as unsigned, so every byte value
  // from a peer stays inside them.
  static unsigned char Index(char option) { return static_cast<unsigned char>(option); }
  // Writes an answer to the peer's negotiation, or drops the connection when too many wait.
  void Answer(const char* data, int len);

  QSize _windowSize;
  QSize _lastWindowSize;
  int _state;
  unsigned char _receivedDo[256];
  unsigned char _receivedWill[256];
  unsigned char _sentDoReply[256];
  unsigned char _sentWillReply[256];
  char _incoming[kBufferSize];
  char _processed[kBufferSize];
  QByteArray _subnegotiation;
  int _subnegotiationOption;
};
