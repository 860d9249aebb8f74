/*
 * Gives each report and update record its JSON writer: a constant table pairs every member with
 * its key, and write_record walks that table over the value. These tables are the whole wire
 * format. A member added to a record is not written until it gets an entry here, and the page
 * reads the key strings, not the member names.
 */
#include "app/replies.h"

namespace zorva {

using json::field;
using json::OrderedJson;

namespace {

constexpr json::Field<Clause> kClauseFields[] = {
    field<&Clause::text>("text"),
    field<&Clause::pass>("pass"),
};

constexpr json::Field<CheckReport> kCheckReportFields[] = {
    field<&CheckReport::file>("file"),
    field<&CheckReport::pass>("pass"),
    field<&CheckReport::sizeCounts>("sizeCounts"),
    field<&CheckReport::bytes>("bytes"),
    field<&CheckReport::countVerdict>("countVerdict"),
    field<&CheckReport::width>("width"),
    field<&CheckReport::height>("height"),
    field<&CheckReport::format>("format"),
    field<&CheckReport::clauses>("clauses"),
    field<&CheckReport::notes>("notes"),
};

// Two entries per line are only for layout; the written order is still file, name, bytes, report,
// error.
constexpr json::Field<FolderRow> kFolderRowFields[] = {
    field<&FolderRow::file>("file"),   field<&FolderRow::name>("name"),
    field<&FolderRow::bytes>("bytes"), field<&FolderRow::report>("report"),
    field<&FolderRow::error>("error"),
};

constexpr json::Field<FolderReport> kFolderReportFields[] = {
    field<&FolderReport::folder>("folder"),         field<&FolderReport::rows>("rows"),
    field<&FolderReport::passed>("passed"),         field<&FolderReport::failed>("failed"),
    field<&FolderReport::unreadable>("unreadable"), field<&FolderReport::totalBytes>("totalBytes"),
};

constexpr json::Field<CompressRow> kCompressRowFields[] = {
    field<&CompressRow::input>("input"),           field<&CompressRow::output>("output"),
    field<&CompressRow::inBytes>("inBytes"),       field<&CompressRow::outBytes>("outBytes"),
    field<&CompressRow::quality>("quality"),       field<&CompressRow::width>("width"),
    field<&CompressRow::height>("height"),         field<&CompressRow::notes>("notes"),
    field<&CompressRow::sizeCounts>("sizeCounts"), field<&CompressRow::warning>("warning"),
    field<&CompressRow::verdict>("verdict"),       field<&CompressRow::floorMissed>("floorMissed"),
};

// index and total give a file's place in its run; compress_slot writes its single item with 0 and
// 1, while compress_batch sends each item as a progress event with this same layout.
constexpr json::Field<CompressItem> kCompressItemFields[] = {
    field<&CompressItem::index>("index"), field<&CompressItem::total>("total"),
    field<&CompressItem::file>("file"),   field<&CompressItem::result>("result"),
    field<&CompressItem::error>("error"),
};

constexpr json::Field<UpdateInfo> kUpdateInfoFields[] = {
    field<&UpdateInfo::version>("version"),
    field<&UpdateInfo::notes>("notes"),
};

}  // namespace

// Renaming a member of Clause changes nothing in the reply unless the key string in kClauseFields
// is changed too.
OrderedJson to_json(const Clause& clause) { return json::write_record(clause, kClauseFields); }

OrderedJson to_json(const CheckReport& report) {
  return json::write_record(report, kCheckReportFields);
}

OrderedJson to_json(const FolderRow& row) { return json::write_record(row, kFolderRowFields); }

OrderedJson to_json(const FolderReport& report) {
  return json::write_record(report, kFolderReportFields);
}

OrderedJson to_json(const CompressRow& row) { return json::write_record(row, kCompressRowFields); }

OrderedJson to_json(const CompressItem& item) {
  return json::write_record(item, kCompressItemFields);
}

OrderedJson to_json(const UpdateInfo& info) { return json::write_record(info, kUpdateInfoFields); }

}  // namespace zorva
