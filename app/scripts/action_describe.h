// Readable texts of stored actions and their parameters. Descriptions never fail: an id
// that names nothing gives "" or "???".
#pragma once

#include <array>
#include <string>

namespace qen {

std::string DescribeActionParam(int type, const std::string& value);
// short: one line (script editor lines); otherwise the caption and the labelled first
// three parameters, one per line.
std::string DescribeAction(const std::string& action, bool shortForm);
// Fields of one FileSetSpec line (label, kind, argument, mask); writes the readable text
// into fields[0].
void DescribeAttachmentSource(std::array<std::string, 4>& fields);

}  // namespace qen
