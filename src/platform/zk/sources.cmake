# The protocol sources, one list for the product and the fuzz build. Paths relative to this
# folder. The codec needs no sockets; the session runs over any transport; the connectors put a
# session on a transport; the socket code is one file per transport (and one it shares) on
# POSIX systems (ZK_SOCKET_SOURCES) and on Winsock (ZK_WINSOCK_SOURCES).
set(ZK_CODEC_SOURCES
  ZkCodes.h
  ZkFrame.h ZkFrame.cpp
  ZkTime.h ZkTime.cpp
  ZkCommKey.h ZkCommKey.cpp
  ZkReasons.h ZkReasons.cpp
  ZkReplies.h ZkReplies.cpp
  ZkRecords.h ZkRecords.cpp)
set(ZK_SESSION_SOURCES ZkClient.h ZkTransport.h ZkStreamTransport.cpp ZkSession.h ZkSession.cpp)
set(ZK_CONNECTOR_SOURCES ZkClient.cpp)
set(ZK_SOCKET_SOURCES ZkPosixSockets.h ZkPosixSockets.cpp ZkTcpTransport.cpp ZkUdpTransport.cpp)
set(ZK_WINSOCK_SOURCES ZkWinSockets.h ZkWinSockets.cpp ZkTcpTransportWin.cpp ZkUdpTransportWin.cpp)
