#include "app/replies.h"

namespace zorva {

using json::OrderedJson;

OrderedJson to_json(const Clause& clause) {
  OrderedJson json = OrderedJson::object();
  json["text"] = clause.text;
  json["pass"] = clause.pass;
  return json;
}

OrderedJson to_json(const CheckReport& report) {
  OrderedJson json = OrderedJson::object();
  json["file"] = report.file;
  json["pass"] = report.pass;
  json["sizeCounts"] = report.sizeCounts;
  json["bytes"] = report.bytes;
  json["countVerdict"] = to_json(report.countVerdict);
  json["width"] = to_json(report.width);
  json["height"] = to_json(report.height);
  json["format"] = report.format;
  json["clauses"] = to_json(report.clauses);
  json["notes"] = to_json(report.notes);
  return json;
}

OrderedJson to_json(const FolderRow& row) {
  OrderedJson json = OrderedJson::object();
  json["file"] = row.file;
  json["name"] = row.name;
  json["bytes"] = row.bytes;
  json["report"] = to_json(row.report);
  json["error"] = to_json(row.error);
  return json;
}

OrderedJson to_json(const FolderReport& report) {
  OrderedJson json = OrderedJson::object();
  json["folder"] = report.folder;
  json["rows"] = to_json(report.rows);
  json["passed"] = report.passed;
  json["failed"] = report.failed;
  json["unreadable"] = report.unreadable;
  json["totalBytes"] = report.totalBytes;
  return json;
}

OrderedJson to_json(const CompressRow& row) {
  OrderedJson json = OrderedJson::object();
  json["input"] = row.input;
  json["output"] = row.output;
  json["inBytes"] = row.inBytes;
  json["outBytes"] = row.outBytes;
  json["quality"] = to_json(row.quality);
  json["width"] = row.width;
  json["height"] = row.height;
  json["notes"] = to_json(row.notes);
  json["sizeCounts"] = row.sizeCounts;
  json["warning"] = to_json(row.warning);
  json["verdict"] = to_json(row.verdict);
  json["floorMissed"] = row.floorMissed;
  return json;
}

OrderedJson to_json(const CompressItem& item) {
  OrderedJson json = OrderedJson::object();
  json["index"] = item.index;
  json["total"] = item.total;
  json["file"] = item.file;
  json["result"] = to_json(item.result);
  json["error"] = to_json(item.error);
  return json;
}

OrderedJson to_json(const UpdateInfo& info) {
  OrderedJson json = OrderedJson::object();
  json["version"] = info.version;
  json["notes"] = to_json(info.notes);
  return json;
}

}  // namespace zorva
