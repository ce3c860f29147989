// Test cases and sequences with their versions, durations and protocols.

#include "web/context/record_types.h"
#include "web/context/records.h"

namespace vrn::platform::tmpl {

namespace test = domain::test;
using domain::duration::Duration;
using web::context::Owned;
using web::context::detail::appendJSON;
using web::context::DescribedRecord;

// The type is a function-local static: the first call builds it, other threads wait for that, and
// the returned reference stays valid until the program ends. The specializations below work the
// same way. The plain names give the whole span in one unit, the Get names a part within a larger
// unit. For 1 h 30 min 45 s, Duration is 5445000000000 and Hours is 1.5125, while GetMinuteInHour
// is 30 and GetSecondInMinute is 45.
template <>
const RecordType& RecordTypeOf<Duration>() {
  // "Duration" is the span in nanoseconds, as its JSON form names it.
  static const RecordType type =
      RecordType::Of<Duration>("Duration")
          .Field("Duration", [](const Duration& d) { return Value(d.Nanoseconds()); })
          .Field("Hours", [](const Duration& d) { return Value(d.Hours()); })
          .Field("Minutes", [](const Duration& d) { return Value(d.Minutes()); })
          .Field("Seconds", [](const Duration& d) { return Value(d.Seconds()); })
          .Field("Days", [](const Duration& d) { return Value(d.Days()); })
          .Field("Weeks", [](const Duration& d) { return Value(d.Weeks()); })
          .Field("Months", [](const Duration& d) { return Value(d.Months()); })
          .Field("Years", [](const Duration& d) { return Value(d.Years()); })
          .Field("GetHourInDay", [](const Duration& d) { return Value(d.GetHourInDay()); })
          .Field("GetMinuteInHour", [](const Duration& d) { return Value(d.GetMinuteInHour()); })
          .Field("GetSecondInMinute", [](const Duration& d) { return Value(d.GetSecondInMinute()); })
          .Field("GetMonthInYear", [](const Duration& d) { return Value(d.GetMonthInYear()); })
          .Field("GetDayInYear", [](const Duration& d) { return Value(d.GetDayInYear()); })
          .Field("GetWeekInYear", [](const Duration& d) { return Value(d.GetWeekInYear()); })
          .Field("GetDayInMonth", [](const Duration& d) { return Value(d.GetDayInMonth()); })
          .Field("GetDayInWeek", [](const Duration& d) { return Value(d.GetDayInWeek()); })
          .Field("ConvertToHHMMSS", [](const Duration& d) { return Owned(d.ConvertToHHMMSS()); })
          .JSON(appendJSON<Duration>);
  return type;
}

// What ConvertToHHMMSS of a duration hands to templates: 5445 seconds come out as Hours 1, Minutes
// 30 and Seconds 45. Here Hours is a whole number, unlike the field of that name on the duration
// itself. No JSON writer is given for this type.
template <>
const RecordType& RecordTypeOf<Duration::HHMMSS>() {
  using HHMMSS = Duration::HHMMSS;
  static const RecordType type = RecordType::Of<HHMMSS>("HHMMSS")
                                     .Field("Hours", [](const HHMMSS& t) { return Value(t.Hours); })
                                     .Field("Minutes", [](const HHMMSS& t) { return Value(t.Minutes); })
                                     .Field("Seconds", [](const HHMMSS& t) { return Value(t.Seconds); });
  return type;
}

template <>
const RecordType& RecordTypeOf<test::Step>() {
  // DescribedRecord takes the template fields and the JSON form from the one description of the
  // type, so a member added to that description needs no change here.
  static const RecordType type = DescribedRecord<test::Step>("Step");
  return type;
}

template <>
const RecordType& RecordTypeOf<test::Precondition>() {
  static const RecordType type = DescribedRecord<test::Precondition>("Precondition");
  return type;
}

template <>
const RecordType& RecordTypeOf<test::CaseVersion>() {
  using test::CaseVersion;
  // ID comes from a call and is not a described member, so it is added by hand. It goes through
  // Owned so that the value does not hang on a result that ends with the lambda.
  static const RecordType type =
      DescribedRecord<CaseVersion>("CaseVersion").Field("ID", [](const CaseVersion& v) { return Owned(v.ID()); });
  return type;
}

template <>
const RecordType& RecordTypeOf<test::Case>() {
  using test::Case;
  // ID is a record that a template can read further: for the case "Login", both .ID.Test and
  // .ItemName give "Login".
  static const RecordType type = DescribedRecord<Case>("Case")
                                     .Field("ID", [](const Case& c) { return Owned(c.ID()); })
                                     .Field("ItemName", [](const Case& c) { return Value::Ref(c.ItemName()); });
  return type;
}

template <>
const RecordType& RecordTypeOf<test::SequenceInfo>() {
  // Templates reach this through a sequence version. With one case of 1 h 30 min 45 s,
  // DurationHours is 1 and DurationMin is 30.
  static const RecordType type = DescribedRecord<test::SequenceInfo>("SequenceInfo");
  return type;
}

template <>
const RecordType& RecordTypeOf<test::SequenceVersion>() {
  using test::SequenceVersion;
  // CountIncludedSteps is worked out when the template reads it; a version holding one case with
  // two steps gives 2.
  static const RecordType type =
      DescribedRecord<SequenceVersion>("SequenceVersion")
          .Field("ID", [](const SequenceVersion& v) { return Owned(v.ID()); })
          .Field("CountIncludedSteps", [](const SequenceVersion& v) { return Value(v.CountIncludedSteps()); });
  return type;
}

template <>
const RecordType& RecordTypeOf<test::Sequence>() {
  using test::Sequence;
  // The same two additions as for a case, so templates can treat both alike; .ID.IsCase tells them
  // apart and is false here.
  static const RecordType type = DescribedRecord<Sequence>("Sequence")
                                     .Field("ID", [](const Sequence& s) { return Owned(s.ID()); })
                                     .Field("ItemName", [](const Sequence& s) { return Value::Ref(s.ItemName()); });
  return type;
}

template <>
const RecordType& RecordTypeOf<test::StepExecutionProtocol>() {
  // Result shows as its number in a template, so a passed step prints 1 and a failed one 3.
  static const RecordType type = DescribedRecord<test::StepExecutionProtocol>("StepExecutionProtocol");
  return type;
}

template <>
const RecordType& RecordTypeOf<test::PreconditionResult>() {
  static const RecordType type = DescribedRecord<test::PreconditionResult>("PreconditionResult");
  return type;
}

template <>
const RecordType& RecordTypeOf<test::CaseExecutionProtocol>() {
  using test::CaseExecutionProtocol;
  // GetNeededTime gives a Duration record, so templates pick the unit themselves. Steps of 1 min
  // and 30 s plus 2 min of other time give .GetNeededTime.Seconds as 210.
  static const RecordType type =
      DescribedRecord<CaseExecutionProtocol>("CaseExecutionProtocol")
          .Field("ID", [](const CaseExecutionProtocol& p) { return Owned(p.ID()); })
          .Field("GetNeededTime", [](const CaseExecutionProtocol& p) { return Owned(p.GetNeededTime()); })
          .Field("IsFinished", [](const CaseExecutionProtocol& p) { return Value(p.IsFinished()); });
  return type;
}

template <>
const RecordType& RecordTypeOf<test::SequenceExecutionProtocol>() {
  using test::SequenceExecutionProtocol;
  // Beyond the described members just ID is added. GetNeededTime and IsFinished are added for the
  // protocol of a case, so a template shared by both kinds cannot count on them from here.
  static const RecordType type = DescribedRecord<SequenceExecutionProtocol>("SequenceExecutionProtocol")
                                     .Field("ID", [](const SequenceExecutionProtocol& p) { return Owned(p.ID()); });
  return type;
}

}  // namespace vrn::platform::tmpl
