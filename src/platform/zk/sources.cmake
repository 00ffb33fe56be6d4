# The protocol sources, one list for the product and the fuzz build. Paths relative to this
# folder. The codec needs no sockets; the session runs over any transport.
set(ZK_CODEC_SOURCES
  ZkCodes.h
  ZkFrame.h ZkFrame.cpp
  ZkTime.h ZkTime.cpp
  ZkCommKey.h ZkCommKey.cpp
  ZkReplies.h ZkReplies.cpp
  ZkRecords.h ZkRecords.cpp)
set(ZK_SESSION_SOURCES ZkTransport.h ZkSession.h ZkSession.cpp)
set(ZK_SOCKET_SOURCES ZkClient.h ZkClient.cpp ZkTcpTransport.cpp)
