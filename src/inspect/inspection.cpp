#include "inspect/inspection.h"

#include <cstdio>

#include "console/stdout.h"
#include "inspect/set_survey.h"
#include "inspect/survey_report.h"

namespace {

constexpr int kAllWell = 0;
constexpr int kSomethingWrong = 2;
constexpr int kReportLost = 1;

int Report(const std::string& utf8, bool json, int status) {
  if (host::WriteReport(utf8, json)) return status;
  std::perror("miraloft: the report could not be written to standard output");
  return kReportLost;
}

}  // namespace

int RunInspection(const InspectRequest& request) {
  SetSurvey survey;
  SurveyDiskSet(survey);
  const int status = survey.Problems.empty() ? kAllWell : kSomethingWrong;
  return Report(request.Json ? SurveyJson(survey) : SurveyText(survey), request.Json, status);
}
