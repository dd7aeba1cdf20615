/*
 * Sends model-monitoring rows to a BigQuery insertAll endpoint from coroutines spawned on the
 * given executor. The facade owns a shared State holding the settings, the HTTP client, the
 * current token client and the current connection Attempt. Each write builds its row body at the
 * call. State::write then waits on the current attempt, reconnects when the token is missing or
 * expired, and posts the row with a bearer token. A connection attempt exchanges a signed
 * service-account assertion for a token and completes its Attempt whether it succeeds or fails, so
 * waiters are released either way.
 */
#include <utility>

#include "ml/monitoring/big_query_ml_monitoring_facade.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <spdlog/spdlog.h>

#include <cctype>
#include <mutex>

#include "common/errors.h"
#include "common/json.h"
#include "ml/monitoring/monitoring_credential.h"
#include "ml/monitoring/monitoring_rows.h"

namespace ml {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

// Each token exchange and each insert is given at most one second.
constexpr std::chrono::milliseconds kExchangeLimit{1000};
// A token is given up a little before it expires rather than fail an insert.
constexpr std::chrono::seconds kTokenMargin{60};

// Any 2xx status counts as success; 199 and 300 do not.
bool succeeded(long status) { return status >= 200 && status < 300; }

// Percent-encodes every byte outside letters, digits and - _ . ~ so that a project id or table
// name stays a single path segment: "a/b" becomes "a%2Fb".
std::string pathSegment(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// One connection attempt: waiters park on a timer that never fires by itself and is cancelled
// when the outcome is known.
struct Attempt {
  // A deadline of time_point::max means the wait ends only through cancel().
  explicit Attempt(const asio::any_io_executor& executor) : signal(executor, asio::steady_timer::time_point::max()) {}
  void complete(bool outcome) {
    connected = outcome;
    // Cancelling wakes every waiter parked so far; a waiter that arrives later finds connected set
    // and does not wait.
    signal.cancel();
  }
  asio::awaitable<bool> wait() {
    if (!connected) {
      boost::system::error_code ignored;
      co_await signal.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
    co_return connected.value_or(false);
  }
  asio::steady_timer signal;
  std::optional<bool> connected;
};

}  // namespace

struct BigQueryMLMonitoringFacade::State : std::enable_shared_from_this<State> {
  struct Client {
    std::string accessToken;  // secret
    std::string projectId;
    Clock::time_point expires;
  };

  asio::any_io_executor executor;
  MonitoringSettings settings;
  std::shared_ptr<MonitoringHttp> http;
  // Set only by a successful attempt; cleared on expiry or after a failed insert.
  std::optional<Client> client;
  // Replaced by each connect(); write copies it into a local shared_ptr before waiting, so the
  // Attempt outlives a replacement made during the wait.
  std::shared_ptr<Attempt> initializer;

  bool off() const { return settings.credentialJson.empty() || settings.warehouseEndpoint.empty(); }

  void reportOffOnce() const {
    // The flag is static, so the message is logged once per process, not once per facade.
    static std::once_flag said;
    std::call_once(said, [this] {
      spdlog::info(settings.credentialJson.empty() ? "Model monitoring is off: no warehouse credential is set."
                                                   : "Model monitoring is off: no warehouse endpoint is set.");
    });
  }

  // Starts a new attempt; it replaces the one that waiters find from now on.
  void connect() {
    auto attempt = std::make_shared<Attempt>(executor);
    // Stored before the off check, so an off facade still leaves a completed attempt for writers
    // to wait on.
    initializer = attempt;
    if (off()) {
      reportOffOnce();
      attempt->complete(false);
      return;
    }
    // shared_from_this keeps the State alive until the coroutine ends; the constructor makes the
    // State with make_shared before calling connect, so the call has an owner to share.
    asio::co_spawn(executor, runConnect(shared_from_this(), attempt), asio::detached);
  }

  // What a connection attempt sends, or why it cannot be made.
  struct TokenRequest {
    MonitoringHttpRequest request;
    std::string projectId;
    std::string problem;
  };

  TokenRequest prepareTokenRequest() const {
    TokenRequest prepared;
    try {
      const ServiceAccountCredential credential = parseServiceAccountCredential(settings.credentialJson);
      prepared.projectId = settings.projectId.empty() ? credential.projectId : settings.projectId;
      prepared.request.url = settings.tokenEndpoint.empty() ? credential.tokenUri : settings.tokenEndpoint;
      prepared.request.contentType = "application/x-www-form-urlencoded";
      prepared.request.body = tokenRequestBody(
          signServiceAccountAssertion(credential, prepared.request.url, std::chrono::system_clock::now()));
      prepared.request.timeout = kExchangeLimit;
    } catch (const std::exception& e) {
      prepared.problem = e.what();
    }
    return prepared;
  }

  // The client a token answer gives, or why it gives none.
  static std::optional<Client> clientFrom(const MonitoringHttpAnswer& answer, const std::string& projectId,
                                          std::string& problem) {
    if (!answer.answered()) {
      problem = answer.failure;
      return std::nullopt;
    }
    if (!succeeded(answer.status)) {
      problem = "token request answered " + std::to_string(answer.status);
      return std::nullopt;
    }
    try {
      const kalvex::Json token = kalvex::parseJson(answer.body);
      // An answer that is not an object is treated as holding no token.
      auto accessToken = token.is_object() ? token.find("access_token") : token.end();
      if (accessToken == token.end() || !accessToken->is_string()) {
        problem = "token answer holds no access token";
        return std::nullopt;
      }
      auto expiresIn = token.find("expires_in");
      const auto lifetime = std::chrono::seconds(
          expiresIn != token.end() && expiresIn->is_number_integer() ? expiresIn->get<int64_t>() : 3600);
      return Client{accessToken->get<std::string>(), projectId, Clock::now() + lifetime - kTokenMargin};
    } catch (const std::exception&) {
      problem = "token answer is not JSON";
      return std::nullopt;
    }
  }

  // Coroutines below never throw: GCC 12 destroys coroutine locals twice when an exception
  // leaves one, so every failure is a value here.
  static asio::awaitable<void> runConnect(std::shared_ptr<State> self, std::shared_ptr<Attempt> attempt) {
    TokenRequest prepared = self->prepareTokenRequest();
    if (!prepared.problem.empty()) {
      spdlog::warn("Warehouse connection not possible: {}", prepared.problem);
      attempt->complete(false);
      co_return;
    }
    const MonitoringHttpAnswer answer = co_await self->http->post(std::move(prepared.request));
    std::string problem;
    if (std::optional<Client> client = clientFrom(answer, prepared.projectId, problem)) {
      // Set before complete(), so the waiters woken by the cancel find the client.
      self->client = std::move(client);
      attempt->complete(true);
    } else {
      spdlog::warn("Warehouse connection failed: {}", problem);
      attempt->complete(false);
    }
  }

  static asio::awaitable<void> write(std::shared_ptr<State> self, std::string body, std::string table) {
    // A write made during a connection waits for that outcome before deciding whether to connect
    // again.
    co_await std::shared_ptr<Attempt>(self->initializer)->wait();
    if (self->client && Clock::now() >= self->client->expires) self->client.reset();
    if (!self->client) {
      // The new attempt replaces the shared one, and this write then waits on it.
      self->connect();
      co_await std::shared_ptr<Attempt>(self->initializer)->wait();
    }
    if (!self->client) co_return;  // dropped without a message
    MonitoringHttpRequest insert;
    // The URL takes the form
    // endpoint/projects/{project}/datasets/{dataset}/tables/{table}/insertAll. The project and
    // table are percent-encoded; the dataset constant goes in as it is.
    insert.url = self->settings.warehouseEndpoint + "/projects/" + pathSegment(self->client->projectId) +
                 "/datasets/" + kMonitoringDataset + "/tables/" + pathSegment(table) + "/insertAll";
    insert.contentType = "application/json";
    insert.body = std::move(body);
    insert.headers.emplace_back("Authorization", "Bearer " + self->client->accessToken);
    insert.timeout = kExchangeLimit;
    const MonitoringHttpAnswer answer = co_await self->http->post(std::move(insert));
    // A failed or late insert loses its row and the connection; the next row connects again.
    if (!answer.answered() || !succeeded(answer.status)) self->client.reset();
  }
};

namespace {

// The row's request text, built when the write is asked for.
std::string insertBody(const kalvex::Json& row) {
  try {
    return kalvex::dumpJson(monitoringInsertRequest(row));
  } catch (const std::exception& e) {
    // Any failure while serializing the row reaches the caller as kalvex::Exception, with the
    // cause appended.
    throw kalvex::Exception(std::string("Something went wrong writing to big query. Error: ") + e.what());
  }
}

}  // namespace

BigQueryMLMonitoringFacade::BigQueryMLMonitoringFacade(asio::any_io_executor executor)
    : BigQueryMLMonitoringFacade(std::move(executor), monitoringSettings(), makeMonitoringHttp()) {}

BigQueryMLMonitoringFacade::BigQueryMLMonitoringFacade(asio::any_io_executor executor, MonitoringSettings settings,
                                                       std::shared_ptr<MonitoringHttp> http)
    : state_(std::make_shared<State>()) {
  state_->executor = std::move(executor);
  state_->settings = std::move(settings);
  state_->http = std::move(http);
  // The first connection starts during construction, so its token may already be ready by the
  // first write.
  state_->connect();
}

// Plain functions, not coroutines: a bad model id or row fails at the call, before anything runs.
asio::awaitable<void> BigQueryMLMonitoringFacade::writeCodeClassification(std::string assetId, std::string modelId,
                                                                          std::string classification,
                                                                          double probability, std::string context,
                                                                          std::optional<std::string> distribution) {
  // The table is chosen from the model id, and it also goes into the row itself.
  std::string table = monitoringTableFor(modelId);
  const CodeClassificationDecision decision{std::move(assetId), std::move(modelId), std::move(classification),
                                            probability, std::move(context), std::move(distribution)};
  std::string body = insertBody(codeClassificationRow(decision, table, std::chrono::system_clock::now()));
  return State::write(state_, std::move(body), std::move(table));
}

asio::awaitable<void> BigQueryMLMonitoringFacade::writeReclassification(std::string assetId, std::string modelId,
                                                                        std::string reclassification,
                                                                        std::string previousClassification) {
  const ReclassificationDecision decision{std::move(assetId), std::move(modelId), std::move(reclassification),
                                          std::move(previousClassification)};
  std::string body = insertBody(reclassificationRow(decision, std::chrono::system_clock::now()));
  // Reclassifications always go to the user-corrections table, whatever the model id.
  return State::write(state_, std::move(body), kUserCorrectionsTable);
}

// True only while a token client is held. It is false during a first connection, when monitoring
// is off, and after a failed insert.
bool BigQueryMLMonitoringFacade::connected() const { return state_->client.has_value(); }

}  // namespace ml
