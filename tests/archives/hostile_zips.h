#pragma once

// The hostile zip archives every archive import must refuse, built byte by
// byte from a sound archive: entries that climb, absolute and backslash
// names, links, encryption, bad checksums, bombs, duplicates, archives cut
// short and files that are no zip. Tests lower the unpack limits
// (ZipUtil::unzipMaxEntries 30, unzipSizeCap 10 MiB) so the bombs stay
// small.

#include "archives/zip_bytes.h"

#include "archives/zip_util.h"

#include <functional>
#include <vector>

struct HostileZipCase {
    const char *name;
    // The sound archive's entries and its first folder ("<name>/") in,
    // the hostile archive's bytes out.
    std::function<QByteArray(std::vector<RawZipEntry> entries, const QByteArray &root)> build;
};

inline std::vector<HostileZipCase> hostileZipCases()
{
    using Change = std::function<void(std::vector<RawZipEntry> &, const QByteArray &)>;
    auto with = [](Change change) {
        return [change](std::vector<RawZipEntry> entries, const QByteArray &root) {
            change(entries, root);
            return zipBytes(entries);
        };
    };
    return {
        {"climbing name", with([](auto &e, auto &) { e.push_back(RawZipEntry::file("../evil.txt", "x")); })},
        {"climbing inside the first folder",
         with([](auto &e, auto &root) { e.push_back(RawZipEntry::file(root + "../../evil.txt", "x")); })},
        {"absolute name", with([](auto &e, auto &) { e.push_back(RawZipEntry::file("/tmp/evil.txt", "x")); })},
        {"backslash climbing", with([](auto &e, auto &) { e.push_back(RawZipEntry::file("a\\..\\..\\evil.txt", "x")); })},
        {"drive letter", with([](auto &e, auto &) { e.push_back(RawZipEntry::file("C:\\evil.txt", "x")); })},
        {"link entry", with([](auto &e, auto &root) { e.push_back(RawZipEntry::symlink(root + "link", "/etc")); })},
        {"encrypted entry", with([](auto &e, auto &) { e.back().flags |= 1; })},
        {"wrong checksum", with([](auto &e, auto &) { e.back().crc = 0x12345678; })},
        {"duplicate entry",
         with([](auto &e, auto &) {
             RawZipEntry again = e.back();
             again.data = "other content";
             e.push_back(again);
         })},
        {"bomb by ratio",
         with([](auto &e, auto &root) { e.push_back(RawZipEntry::file(root + "zeros.bin", QByteArray(5 << 20, 0))); })},
        {"bomb of many small entries",
         with([](auto &e, auto &root) {
             for (int i = 0; i < 8; ++i)
                 e.push_back(RawZipEntry::file(root + "zeros" + QByteArray::number(i), QByteArray(1 << 20, 0)));
         })},
        {"bomb by count",
         with([](auto &e, auto &root) {
             for (int i = 0; i < 40; ++i)
                 e.push_back(RawZipEntry::file(root + QByteArray::number(i), "x"));
         })},
        {"bomb by declared size",
         with([](auto &e, auto &root) {
             RawZipEntry big = RawZipEntry::file(root + "big.bin", "x");
             big.declaredSize = 0x7fffffff;
             e.push_back(big);
         })},
        {"not a zip", [](std::vector<RawZipEntry>, const QByteArray &) { return QByteArray("this is not an archive at all"); }},
        {"truncated",
         [](std::vector<RawZipEntry> entries, const QByteArray &) {
             const QByteArray whole = zipBytes(entries);
             return whole.left(whole.size() / 2);
         }},
    };
}

// The cases above over a test's own sound archive: `Case` is
// {name, std::function<QByteArray(Parts &)>}, Parts has entries() and
// root().
template <typename Case, typename Parts>
std::vector<Case> hostileZipCasesOver()
{
    std::vector<Case> cases;
    for (const HostileZipCase &c : hostileZipCases()) {
        auto build = c.build;
        cases.push_back({c.name, [build](Parts &p) { return build(p.entries(), p.root()); }});
    }
    return cases;
}

// The unpack limits the cases are built against, for the life of a test.
struct SmallUnzipLimits {
    SmallUnzipLimits()
    {
        ZipUtil::unzipMaxEntries = 30;
        ZipUtil::unzipSizeCap = 10 << 20;
    }
    ~SmallUnzipLimits()
    {
        ZipUtil::unzipMaxEntries = ZipUtil::defaultUnzipMaxEntries;
        ZipUtil::unzipSizeCap = ZipUtil::defaultUnzipSizeCap;
    }
};
