#include "nlp/common/nlp_component_registrar.h"

#include <memory>
#include <string>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace registrar_test {

class Shape : public nlp::RegistrableNLPComponent {
 public:
  virtual std::string Kind() const = 0;
};

class Circle : public Shape {
 public:
  std::string Kind() const override { return "circle"; }
};

class Square : public Shape {
 public:
  std::string Kind() const override { return "square"; }
};

// A second interface, whose group gets a Shape by mistake.
class Tool : public nlp::RegistrableNLPComponent {};

}  // namespace registrar_test

DECLARE_NLP_COMPONENT_REGISTRAR_GROUP(registrar_test::Shape);
DEFINE_NLP_COMPONENT_REGISTRAR_GROUP(registrar_test::Shape, "registrar_test::Shape");
DECLARE_NLP_COMPONENT_REGISTRAR_GROUP(registrar_test::Tool);
DEFINE_NLP_COMPONENT_REGISTRAR_GROUP(registrar_test::Tool, "tool_test::Tool");

namespace registrar_test {

REGISTER_NLP_COMPONENT(Shape, Circle);
REGISTER_NLP_COMPONENT(Shape, Square);

namespace {

using ::nlp::NLPComponentRegistrar;
using ::nlp::NLPComponentRegistrarImpl;
using ::nlp::RegistrableNLPComponent;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

RegistrableNLPComponent* CreateFirstCircle() { return static_cast<Shape*>(new Circle()); }
RegistrableNLPComponent* CreateSecondSquare() { return static_cast<Shape*>(new Square()); }

TEST(NLPComponentRegistrarTest, StartUpRegistrationsCreateByGroupAndName) {
  EXPECT_THAT(NLPComponentRegistrar<Shape>::ListComponents(),
              ElementsAre("registrar_test::Shape::Circle", "registrar_test::Shape::Square"));
  std::unique_ptr<Shape> circle(NLPComponentRegistrar<Shape>::TryCreateByName("Circle"));
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->Kind(), "circle");
  EXPECT_EQ(NLPComponentRegistrar<Shape>::TryCreateByName("circle"), nullptr);
  EXPECT_TRUE(NLPComponentRegistrarImpl::IsValidName("registrar_test::Shape", "Square"));
  EXPECT_FALSE(NLPComponentRegistrarImpl::IsValidName("registrar_test::Shape", "Oval"));
  // The creator is named after the class.
  std::unique_ptr<RegistrableNLPComponent> made(__Square__create());
  EXPECT_EQ(dynamic_cast<Shape&>(*made).Kind(), "square");
}

TEST(NLPComponentRegistrarTest, DuplicateLogsAndTheLaterCreatorWins) {
  NLPComponentRegistrarImpl::RegisterComponent("G", "X", &CreateFirstCircle);
  LogCapture log;
  NLPComponentRegistrarImpl::RegisterComponent("G", "X", &CreateSecondSquare);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Duplicate NLPComponent 'X' with group name 'G'."));

  absl::StatusOr<std::unique_ptr<RegistrableNLPComponent>> made =
      NLPComponentRegistrarImpl::CreateByName("G", "X");
  ASSERT_TRUE(made.ok()) << made.status();
  EXPECT_EQ(dynamic_cast<Shape&>(**made).Kind(), "square");
  EXPECT_THAT(NLPComponentRegistrarImpl::ListComponents("G"), ElementsAre("G::X"));

  absl::StatusOr<std::unique_ptr<RegistrableNLPComponent>> missing =
      NLPComponentRegistrarImpl::CreateByName("G", "Y");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.status().code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(missing.status().message(),
            "Failed to create G of type Y; registered G members are: G::X");
  EXPECT_EQ(NLPComponentRegistrarImpl::TryCreateByName("G", "Y"), nullptr);
}

TEST(NLPComponentRegistrarTest, GroupsArePrefixesEndingInTheSeparator) {
  NLPComponentRegistrarImpl::RegisterComponent("registrar_test::Shapes", "Z", &CreateFirstCircle);
  EXPECT_THAT(NLPComponentRegistrarImpl::ListComponents("registrar_test::Sha"), IsEmpty());
  EXPECT_THAT(NLPComponentRegistrarImpl::ListComponents("registrar_test"),
              ElementsAre("registrar_test::Shape::Circle", "registrar_test::Shape::Square",
                          "registrar_test::Shapes::Z"));
  EXPECT_THAT(NLPComponentRegistrarImpl::ListComponents("nlp::ComponentClient"), IsEmpty());
}

TEST(NLPComponentRegistrarTest, TypedLookupRefusesAnotherInterface) {
  NLPComponentRegistrarImpl::RegisterComponent("tool_test::Tool", "Hammer", &CreateFirstCircle);
  EXPECT_TRUE(NLPComponentRegistrarImpl::IsValidName("tool_test::Tool", "Hammer"));
  EXPECT_EQ(NLPComponentRegistrar<Tool>::TryCreateByName("Hammer"), nullptr);
}

}  // namespace
}  // namespace registrar_test
