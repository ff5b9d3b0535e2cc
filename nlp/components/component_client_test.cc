/*
 * Creates clients from spec texts through ComponentClientFactory and checks the service ids they
 * receive or the way a creation fails. Two small clients are registered below so that specs can
 * name them. Tests that create clients build their own factory, so services and short names do not
 * leak from one test to another. The factory owns the clients it returns, so no test deletes them.
 * A LogCapture is made before the calls whose warnings are checked.
 */
#include "nlp/components/component_client.h"

#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/components/component_client_factory.h"
#include "testing/fixtures/log_capture.h"

namespace nlp {
namespace client_test {

// Answers every key with the ids of its services.
class ClientTestEcho : public ComponentClient {
 public:
  // Appends to results without clearing them and leaves flag untouched. With ids 1 and 2, key k
  // gives k@1 and k@2, so the answer shows both the ids and their order.
  absl::Status BatchLookup(absl::string_view key, std::vector<std::string>* results,
                           bool* flag) override {
    for (const std::string& id : GetServiceIds()) results->push_back(std::string(key) + "@" + id);
    return absl::OkStatus();
  }
};

// Provides no lookup of its own.
class ClientTestSilent : public ComponentClient {};

REGISTER_NLP_COMPONENT(ComponentClient, ClientTestEcho);
REGISTER_NLP_COMPONENT(ComponentClient, ClientTestSilent);

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(ComponentClientFactoryTest, AddServicesKeepsTheFirstId) {
  ComponentClientFactory factory;
  LogCapture log;
  EXPECT_TRUE(factory.AddServices({{"A", "1"}}));
  EXPECT_TRUE(factory.AddServices({{"A", "1"}, {"B", "2"}}));
  // A keeps 1, so asking for 3 makes the result false. The earlier repeat of A with 1 was no
  // conflict and, as the single warning shows, logged nothing. The warning quotes the kept id, not
  // the rejected one.
  EXPECT_FALSE(factory.AddServices({{"A", "3"}, {"C", "4"}}));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("service with different id has already been added. service_name: "
                          "A\tservice_id: 1"));

  ComponentClient* client = factory.CreateComponent("ClientTestEcho/e:service_name=A");
  ASSERT_NE(client, nullptr);
  EXPECT_THAT(client->GetServiceIds(), ElementsAre("1"));
  // C was added although A conflicted.
  EXPECT_NE(factory.CreateComponent("ClientTestEcho/c:service_name=C"), nullptr);
}

TEST(ComponentClientFactoryTest, ServiceNamesResolveToIds) {
  ComponentClientFactory factory;
  factory.AddServices({{"A", "1"}, {"B", "2"}});
  // X has no id, so the first option falls through to A and gives 1; service_name2 then adds 2
  // after it.
  ComponentClient* client =
      factory.CreateComponent("ClientTestEcho/e:service_name=X|A:service_name2=B:is_sequential=0");
  ASSERT_NE(client, nullptr);
  EXPECT_THAT(client->GetServiceIds(), ElementsAre("1", "2"));
  EXPECT_EQ(client->GetName(), "ClientTestEcho");
  EXPECT_EQ(client->GetShortName(), "e");
  EXPECT_TRUE(client->IsSequentialClient());
  std::vector<std::string> results;
  ASSERT_TRUE(client->Lookup("k", &results).ok());
  EXPECT_THAT(results, ElementsAre("k@1", "k@2"));

  // A spec without services talks to NONE.
  ComponentClient* plain = factory.CreateComponent("ClientTestEcho/plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_THAT(plain->GetServiceIds(), ElementsAre("NONE"));
  EXPECT_FALSE(plain->IsSequentialClient());
}

TEST(ComponentClientFactoryTest, MissingServicesFailTheCreation) {
  ComponentClientFactory factory;
  factory.AddServices({{"A", "1"}});
  LogCapture log;
  // The services check fails before the component is registered, so GetComponent finds nothing
  // under the short name x.
  const absl::StatusOr<ComponentClient*> missing =
      factory.CreateComponentWithStatus("ClientTestEcho/x:service_name=X");
  EXPECT_EQ(missing.status().code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(missing.status().message(), "Missing services. See list above for available ones.");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("Could not find service for 'X' using spec "
                          "'ClientTestEcho/x:service_name=X'. Available services are: services "
                          "= [A: 1, NONE: NONE]"));
  EXPECT_EQ(factory.GetComponent("x"), nullptr);
  EXPECT_EQ(factory.CreateComponent("ClientTestEcho/x:service_name=X"), nullptr);

  // Every client spec of an unregistered type still passes the services
  // check before the factory finds no type.
  const absl::StatusOr<ComponentClient*> unknown = factory.CreateComponentWithStatus("Nope/n");
  // The code tells the two failures apart: this spec names no service, passes the check with NONE,
  // and only then fails for its type.
  EXPECT_EQ(unknown.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(unknown.status().message(),
              HasSubstr("Failed to create nlp::ComponentClient with spec 'Nope/n'"));
}

TEST(ComponentClientFactoryTest, ClearResetsTheServiceMap) {
  ComponentClientFactory factory;
  factory.AddServices({{"A", "1"}});
  ASSERT_NE(factory.CreateComponent("ClientTestEcho/a:service_name=A"), nullptr);
  factory.Clear();
  EXPECT_EQ(factory.GetComponent("a"), nullptr);
  // Fails because A no longer has an id; the same spec succeeded before Clear.
  EXPECT_EQ(factory.CreateComponent("ClientTestEcho/a:service_name=A"), nullptr);
  EXPECT_NE(factory.CreateComponent("ClientTestEcho/n:service_name=NONE"), nullptr);
  // After the reset A may take another id.
  EXPECT_TRUE(factory.AddServices({{"A", "3"}}));
  // Resets the map alone. Without it A would still hold 3, and adding it with 4 would return
  // false.
  factory.ClearServiceMap();
  EXPECT_TRUE(factory.AddServices({{"A", "4"}}));
}

TEST(ComponentClientFactoryTest, SingletonIsTheGroupsFactory) {
  // The template builds its singleton as the class that ComponentFactoryClass picks for the group.
  // Two separate objects would mean services added to one are unknown to the other.
  EXPECT_EQ(static_cast<ComponentFactory<ComponentClient>*>(
                ComponentClientFactory::GetSingletonFactory()),
            ComponentFactory<ComponentClient>::GetSingletonFactory());
}

TEST(ComponentClientTest, BaseLookupMustBeProvided) {
  ComponentClientFactory factory;
  ComponentClient* silent = factory.CreateComponent("ClientTestSilent/s");
  ASSERT_NE(silent, nullptr);
  std::vector<std::string> results;
  const absl::Status status = silent->Lookup("k", &results);
  EXPECT_EQ(status.code(), absl::StatusCode::kUnimplemented);
  EXPECT_EQ(status.message(), "MUST BE IMPLEMENTED:ClientTestSilent");
  EXPECT_TRUE(results.empty());
  EXPECT_TRUE(silent->Initialize("anything=1").ok());
}

}  // namespace client_test
}  // namespace nlp
