# store_packets: arbitrary bytes as the stream a share receives from a client (and a
# client from a server), fed to the gatherer and the packet handlers over a small open
# store, without sockets. The first input byte picks login, access level and how the
# stream is cut into receives; seeds in corpus/store_packets.
qen_fuzz(store_packets SOURCES ${CMAKE_SOURCE_DIR}/fuzz/store_packets.cpp LIBS vaultrin_static)
