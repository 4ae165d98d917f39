#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/HttpMessage.h"

// A small HTTP/1.1 server: one request per connection, every response closes its connection.

using THttpHandler = std::function<void(const THttpRequest& Request, THttpResponse& Response)>;

struct THttpServerOptions {
  THttpLimits Limits;
  // Connections served at once. At the cap nothing more is accepted: new connections wait in
  // the listen backlog until a slot frees. A connection whose reply has left no longer counts.
  std::size_t MaxConnections = 64;
  // Connections that may wait in the listen backlog (the system may allow fewer).
  int Backlog = 4096;
  // Slots one address may hold while others wait: past it, its oldest connection that has not
  // sent a whole request within EvictAfterMs is dropped for the waiting one.
  std::size_t FairShare = 16;
  int EvictAfterMs = 1000;
  // Time for the first byte of a request to arrive, and for the whole request; then the
  // connection closes without a reply.
  int FirstByteTimeoutMs = 2000;
  int ReceiveTimeoutMs = 10000;
  // Time for the response to leave.
  int SendTimeoutMs = 10000;
  // After the response: how long, and how much, input is read and thrown away before closing.
  int DrainTimeoutMs = 1000;
  std::size_t DrainBytes = 64 * 1024;
  // Connections being drained, and replies waiting out their delay; past either bound a
  // connection is closed at once, and a delayed reply becomes a 503.
  std::size_t MaxDraining = 1024;
  std::size_t MaxDelayed = 256;
  // How long Stop waits for the connections to end.
  int StopTimeoutMs = 2000;
  // The pause after accept failed for lack of descriptors.
  int AcceptBackoffMs = 50;
  // A worker thread without a connection for this long ends; one always stays.
  int IdleWorkerMs = 5000;
};

// Listens on one IPv4 address. Worker threads, at most one per connection slot and reused from
// one connection to the next, accept and serve; one more thread drains closed replies, sends
// delayed ones and watches the backlog while all slots are taken. The handler runs on the
// workers, several at a time; it must not throw (an escaping exception becomes an empty 500).
// A thread that outlives Stop keeps the handler alive, never this object.
class THttpServer {
 public:
  explicit THttpServer(THttpHandler Handler, THttpServerOptions Options = {});
  ~THttpServer();
  THttpServer(const THttpServer&) = delete;
  THttpServer& operator=(const THttpServer&) = delete;

  // Binds and listens on a numeric IPv4 address; port 0 takes a free one. Throws
  // std::runtime_error "Could not bind socket: <system error> (<IP>:<port>)"; the server then
  // does not listen and holds no descriptor. Listening already: stops first.
  void Listen(const std::string& IP, std::uint16_t Port);
  // Stops listening, ends every connection (replies being written get StopTimeoutMs to finish)
  // and returns once the threads are gone or that time has passed.
  void Stop();
  bool Active() const;
  // The port listened on; 0 when not listening.
  std::uint16_t BoundPort() const;
  // Connections being served now (not those draining or waiting out a delay).
  std::size_t LiveConnections() const;

 private:
  struct TShared;

  std::shared_ptr<TShared> Shared;
};
