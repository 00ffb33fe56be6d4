# The protocol sources, one list for the product and the fuzz build. Paths relative to this
# folder. The codec needs no sockets; the session runs over any transport; the connectors put a
# session on a transport; the transports are written once (ZK_TRANSPORT_SOURCES) over a few
# socket calls, one file per platform: POSIX (ZK_POSIX_SOCKET_SOURCES) or Winsock
# (ZK_WINSOCK_SOURCES).
set(ZK_CODEC_SOURCES
  ZkCodes.h
  ZkFrame.h ZkFrame.cpp
  ZkTime.h ZkTime.cpp
  ZkCommKey.h ZkCommKey.cpp
  ZkReasons.h ZkReasons.cpp
  ZkReplies.h ZkReplies.cpp
  ZkRecords.h ZkRecords.cpp)
set(ZK_SESSION_SOURCES ZkClient.h ZkTransport.h ZkStreamTransport.cpp ZkSession.h ZkSession.cpp ZkSessionWaits.cpp
  ZkBufferedRead.cpp ZkCountedTransport.cpp)
set(ZK_CONNECTOR_SOURCES ZkClient.cpp)
set(ZK_TRANSPORT_SOURCES ZkSockets.h ZkSockets.cpp ZkTcpTransport.cpp ZkUdpTransport.cpp)
set(ZK_POSIX_SOCKET_SOURCES ZkPosixSockets.cpp)
set(ZK_WINSOCK_SOURCES ZkWinSockets.cpp)
