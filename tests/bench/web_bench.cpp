#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <string>

#include "platform/HttpRequestParser.h"
#include "platform/HttpResponseWriter.h"
#include "platform/HttpServer.h"

namespace {

// What a browser sends for the main page.
const std::string MainPageRequest =
    "GET / HTTP/1.1\r\n"
    "Host: 127.0.0.1:8080\r\n"
    "User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0\r\n"
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
    "Accept-Language: en-US,en;q=0.5\r\n"
    "Accept-Encoding: gzip, deflate, br\r\n"
    "Authorization: Basic QWRtaW46c2VjcmV0\r\n"
    "Connection: keep-alive\r\n"
    "Upgrade-Insecure-Requests: 1\r\n"
    "Sec-Fetch-Dest: document\r\n"
    "Sec-Fetch-Mode: navigate\r\n"
    "Sec-Fetch-Site: none\r\n"
    "Sec-Fetch-User: ?1\r\n"
    "\r\n";

// A page about the size of the main page with every action listed.
void MainPageSizedReply(const THttpRequest&, THttpResponse& Response) {
  Response.SetHeader("Pragma", "no-cache");
  Response.SetHeader("Cache-control", "no-cache");
  Response.Body.assign(3500, 'x');
}

// Reading a request and writing its reply, without sockets.
void BM_ParseAndWrite(benchmark::State& State) {
  for (auto _ : State) {
    THttpParseResult R = ParseHttpRequest(MainPageRequest);
    THttpResponse Response;
    MainPageSizedReply(R.Request, Response);
    benchmark::DoNotOptimize(SerializeHttpResponse(Response));
  }
}
BENCHMARK(BM_ParseAndWrite);

// One whole request over loopback as a browser sees it: connect, send, read to the close.
void BM_OneRequest(benchmark::State& State) {
  THttpServer Server(MainPageSizedReply);
  Server.Listen("127.0.0.1", 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(Server.BoundPort());
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  char Buffer[16384];
  for (auto _ : State) {
    const int Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) {
      State.SkipWithError("connect failed");
      close(Fd);
      break;
    }
    send(Fd, MainPageRequest.data(), MainPageRequest.size(), MSG_NOSIGNAL);
    std::size_t Total = 0;
    for (ssize_t N; (N = recv(Fd, Buffer, sizeof Buffer, 0)) > 0;)
      Total += static_cast<std::size_t>(N);
    close(Fd);
    benchmark::DoNotOptimize(Total);
  }
  Server.Stop();
}
BENCHMARK(BM_OneRequest)->Unit(benchmark::kMicrosecond);

}  // namespace
