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

constexpr std::chrono::milliseconds kExchangeLimit{1000};
// A token is given up a little before it expires rather than fail an insert.
constexpr std::chrono::seconds kTokenMargin{60};

bool succeeded(long status) { return status >= 200 && status < 300; }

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
  explicit Attempt(const asio::any_io_executor& executor) : signal(executor, asio::steady_timer::time_point::max()) {}
  void complete(bool outcome) {
    connected = outcome;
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
  std::optional<Client> client;
  std::shared_ptr<Attempt> initializer;

  bool off() const { return settings.credentialJson.empty() || settings.warehouseEndpoint.empty(); }

  void reportOffOnce() const {
    static std::once_flag said;
    std::call_once(said, [this] {
      spdlog::info(settings.credentialJson.empty() ? "Model monitoring is off: no warehouse credential is set."
                                                   : "Model monitoring is off: no warehouse endpoint is set.");
    });
  }

  // Starts a new attempt; it replaces the one that waiters find from now on.
  void connect() {
    auto attempt = std::make_shared<Attempt>(executor);
    initializer = attempt;
    if (off()) {
      reportOffOnce();
      attempt->complete(false);
      return;
    }
    asio::co_spawn(executor, runConnect(shared_from_this(), attempt), asio::detached);
  }

  static asio::awaitable<void> runConnect(std::shared_ptr<State> self, std::shared_ptr<Attempt> attempt) {
    MonitoringHttpRequest request;
    std::string projectId;
    try {
      const ServiceAccountCredential credential = parseServiceAccountCredential(self->settings.credentialJson);
      projectId = self->settings.projectId.empty() ? credential.projectId : self->settings.projectId;
      request.url = self->settings.tokenEndpoint.empty() ? credential.tokenUri : self->settings.tokenEndpoint;
      request.contentType = "application/x-www-form-urlencoded";
      request.body = tokenRequestBody(signServiceAccountAssertion(credential, request.url, std::chrono::system_clock::now()));
      request.timeout = kExchangeLimit;
    } catch (const std::exception& e) {
      spdlog::warn("Warehouse connection not possible: {}", e.what());
      attempt->complete(false);
      co_return;
    }
    try {
      const MonitoringHttpAnswer answer = co_await self->http->post(std::move(request));
      if (!succeeded(answer.status)) throw kalvex::Exception("token request answered " + std::to_string(answer.status));
      const kalvex::Json token = kalvex::parseJson(answer.body);
      auto accessToken = token.find("access_token");
      if (!token.is_object() || accessToken == token.end() || !accessToken->is_string()) {
        throw kalvex::Exception("token answer holds no access token");
      }
      auto expiresIn = token.find("expires_in");
      const auto lifetime = std::chrono::seconds(
          expiresIn != token.end() && expiresIn->is_number_integer() ? expiresIn->get<int64_t>() : 3600);
      self->client = Client{accessToken->get<std::string>(), projectId, Clock::now() + lifetime - kTokenMargin};
      attempt->complete(true);
    } catch (const std::exception& e) {
      spdlog::warn("Warehouse connection failed: {}", e.what());
      attempt->complete(false);
    }
  }

  asio::awaitable<void> submit(kalvex::Json request, std::string table) {
    auto self = shared_from_this();
    if (client && Clock::now() >= client->expires) client.reset();
    if (!client) {
      connect();
      co_await std::shared_ptr<Attempt>(initializer)->wait();
    }
    if (!client) co_return;  // dropped without a message
    MonitoringHttpRequest insert;
    try {
      insert.url = settings.warehouseEndpoint + "/projects/" + pathSegment(client->projectId) + "/datasets/" +
                   kMonitoringDataset + "/tables/" + pathSegment(table) + "/insertAll";
      insert.contentType = "application/json";
      insert.body = kalvex::dumpJson(request);
      insert.headers.push_back("Authorization: Bearer " + client->accessToken);
      insert.timeout = kExchangeLimit;
    } catch (const std::exception& e) {
      throw kalvex::Exception(std::string("Something went wrong writing to big query. Error: ") + e.what());
    }
    try {
      const MonitoringHttpAnswer answer = co_await http->post(std::move(insert));
      if (!succeeded(answer.status)) client.reset();
    } catch (const std::exception&) {
      client.reset();  // the row is lost; the next one connects again
    }
  }
};

BigQueryMLMonitoringFacade::BigQueryMLMonitoringFacade(asio::any_io_executor executor)
    : BigQueryMLMonitoringFacade(std::move(executor), monitoringSettings(), makeCurlMonitoringHttp()) {}

BigQueryMLMonitoringFacade::BigQueryMLMonitoringFacade(asio::any_io_executor executor, MonitoringSettings settings,
                                                       std::shared_ptr<MonitoringHttp> http)
    : state_(std::make_shared<State>()) {
  state_->executor = std::move(executor);
  state_->settings = std::move(settings);
  state_->http = std::move(http);
  state_->connect();
}

asio::awaitable<void> BigQueryMLMonitoringFacade::writeCodeClassification(std::string assetId, std::string modelId,
                                                                          std::string classification,
                                                                          double probability, std::string context,
                                                                          std::optional<std::string> distribution) {
  auto state = state_;
  co_await std::shared_ptr<Attempt>(state->initializer)->wait();
  const std::string table = monitoringTableFor(modelId);
  const CodeClassificationDecision decision{std::move(assetId), std::move(modelId), std::move(classification),
                                            probability, std::move(context), std::move(distribution)};
  co_await state->submit(monitoringInsertRequest(codeClassificationRow(decision, table, std::chrono::system_clock::now())),
                         table);
}

asio::awaitable<void> BigQueryMLMonitoringFacade::writeReclassification(std::string assetId, std::string modelId,
                                                                        std::string reclassification,
                                                                        std::string previousClassification) {
  auto state = state_;
  co_await std::shared_ptr<Attempt>(state->initializer)->wait();
  const ReclassificationDecision decision{std::move(assetId), std::move(modelId), std::move(reclassification),
                                          std::move(previousClassification)};
  co_await state->submit(monitoringInsertRequest(reclassificationRow(decision, std::chrono::system_clock::now())),
                         kUserCorrectionsTable);
}

bool BigQueryMLMonitoringFacade::connected() const { return state_->client.has_value(); }

}  // namespace ml
