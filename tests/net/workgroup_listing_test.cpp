// The workgroup listing read straight into records gives what the general
// reader and the records' own rules give, or leaves the reply to them.

#include "net/workgroup_listing_reader.h"

#include "account/managed_user_group.h"
#include "base/json.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *name;
    const char *body;
};

// The records of the general path: the tree, then ManagedUserGroup::fromJson
// of each element.
std::vector<ManagedUserGroup> generalRecords(const Json &tree)
{
    std::vector<ManagedUserGroup> out;
    for (const Json &element : tree.at("response")) {
        auto group = ManagedUserGroup::fromJson(element);
        // This is EXPECT because ASSERT leaves by a plain return, which a function returning a
        // vector cannot do. The test on the next line then keeps a refused element from being
        // dereferenced.
        EXPECT_TRUE(group);
        if (group)
            out.push_back(*group);
    }
    return out;
}

// The records are compared field by field, so a field added to ManagedUserGroup goes unchecked
// until it gets a line here. With EXPECT, one run reports all the fields that differ.
void expectSame(const ManagedUserGroup &a, const ManagedUserGroup &b, const char *name)
{
    EXPECT_EQ(a.owner, b.owner) << name;
    EXPECT_EQ(a.name, b.name) << name;
    EXPECT_EQ(a.isPublic, b.isPublic) << name;
    EXPECT_EQ(a.autoApprove, b.autoApprove) << name;
    EXPECT_EQ(a.workgroupId, b.workgroupId) << name;
    EXPECT_EQ(a.members, b.members) << name;
    EXPECT_EQ(a.sharedBooks, b.sharedBooks) << name;
}

TEST(WorkgroupListingReader, ReadsListingsAsTheGeneralReaderAndTheRecordsDo)
{
    // No expected records are written down: the general path computes them from the same body, so
    // a case shows agreement between the two paths. Neighbouring raw strings are joined into one
    // body. For the repeated keys, workgroupId "A" then "B" has to give B, and the members are m2
    // alone. The last case shows that a code of 500 does not keep the list from being read.
    const Case cases[] = {
        {"plain",
         R"({"code":200,"message":"OK","response":[{"workgroupId":"G1","owner":{"userName":"ann","role":"owner"},)"
         R"("isPublic":true,"autoApprove":false,"members":[{"userName":"bob","firstName":"Bob","lastName":"Ray",)"
         R"("role":"reader","state":"inviting","profileImage":"aGk="}],"sharedBooks":["b1","b2"]}]})"},
        {"named groups of one owner",
         R"({"code":200,"response":[{"workgroupId":"G1","name":"Walk Team","owner":{"userName":"ann"},)"
         R"("members":[{"userName":"bob"}]},{"name":null,"workgroupId":"G2","owner":{"userName":"ann"}},)"
         R"({"workgroupId":"G3","owner":{"userName":"ann"},"name":"\u30c1\u30fc\u30e0"}]})"},
        {"keys in another order, members before the id",
         R"({"response":[{"members":[{"state":"joining","userName":"c"}],"owner":{"userName":"o"},"workgroupId":"G"}],"code":200})"},
        {"nulls and absent keys",
         R"({"code":200,"date":null,"response":[{"workgroupId":"G","owner":{"userName":null},"isPublic":null,)"
         R"("members":null,"sharedBooks":null}]})"},
        {"a repeated key takes its last value",
         R"({"code":200,"response":[{"workgroupId":"A","workgroupId":"B","owner":{"userName":"x","userName":"y"},)"
         R"("members":[{"userName":"m1"}],"members":[{"userName":"m2"}],"isPublic":true,"isPublic":null}]})"},
        {"escapes and other languages",
         R"({"code":200,"response":[{"workgroup\u0049d":"G\"1","owner":{"userName":"\u3042\u3044@example.com"},)"
         R"("members":[{"userName":"tab\there","lastName":"\ud83d\ude00"}]}]})"},
        {"members the records do not read",
         R"({"code":200,"response":[{"workgroupId":"G","owner":{"userName":"o","extra":[1,-2,3.5,true,null,{"a":{}}]},)"
         R"("members":[{"userName":"m","language":"en","n":18446744073709551615}],"bookCount":7}],"conflict":[{"k":1}]})"},
        {"an empty list", R"({"code":200,"response":[]})"},
        {"a refusal with a list", R"({"code":500,"message":"busy","response":[]})"},
    };
    for (const Case &c : cases) {
        WorkgroupListingReader reader;
        const QByteArray body(c.body);
        const Json envelope = reader.read(body);
        // A failed ASSERT ends the whole test, so the cases after it do not run.
        ASSERT_TRUE(reader.hasGroups()) << c.name;
        Json tree = JsonText::parse(body);
        // The records have to be taken before the list is erased from the tree below.
        const std::vector<ManagedUserGroup> expected = generalRecords(tree);
        // The sizes must agree before the loop, since it indexes the reader's groups by the
        // expected count.
        ASSERT_EQ(reader.groups().size(), expected.size()) << c.name;
        for (size_t i = 0; i < expected.size(); ++i)
            expectSame(reader.groups()[i], expected[i], c.name);
        // The envelope is the tree without its list.
        tree.erase("response");
        // For the body {"code":200,"response":[]} the envelope has to equal {"code":200}. Members
        // beside the list, such as "conflict", must still be in it.
        EXPECT_EQ(envelope, tree) << c.name;
    }
}

TEST(WorkgroupListingReader, LeavesWhatTheRecordsRefuseToTheGeneralPath)
{
    // These bodies are all valid JSON, so what is refused is their shape and not their syntax. In
    // the two-list case the repeated key alone sends the reply to the general path, though the
    // reader above accepts repeated keys inside a group.
    const Case cases[] = {
        {"a group that is not an object", R"({"code":200,"response":[{"workgroupId":"G","owner":{}},"x"]})"},
        {"no owner", R"({"code":200,"response":[{"workgroupId":"G"}]})"},
        {"an owner of null", R"({"code":200,"response":[{"workgroupId":"G","owner":null}]})"},
        {"no id", R"({"code":200,"response":[{"owner":{"userName":"o"}}]})"},
        {"an id that is a number", R"({"code":200,"response":[{"workgroupId":7,"owner":{}}]})"},
        {"members that are not a list", R"({"code":200,"response":[{"workgroupId":"G","owner":{},"members":{}}]})"},
        {"a member that is not an object", R"({"code":200,"response":[{"workgroupId":"G","owner":{},"members":[1]}]})"},
        {"a flag that is a text", R"({"code":200,"response":[{"workgroupId":"G","owner":{},"isPublic":"yes"}]})"},
        {"a name that is a number", R"({"code":200,"response":[{"workgroupId":"G","owner":{"userName":1}}]})"},
        {"a shared book that is not a text", R"({"code":200,"response":[{"workgroupId":"G","owner":{},"sharedBooks":[1]}]})"},
        {"two lists", R"({"code":200,"response":[],"response":[{"workgroupId":"G","owner":{}}]})"},
        {"a list that is not a list", R"({"code":200,"response":{"workgroupId":"G"}})"},
        {"not an object", R"([{"workgroupId":"G","owner":{}}])"},
    };
    for (const Case &c : cases) {
        WorkgroupListingReader reader;
        const QByteArray body(c.body);
        const Json envelope = reader.read(body);
        EXPECT_FALSE(reader.hasGroups()) << c.name;
        // One refused element leaves no groups at all: in the first case the group G read before
        // "x" must not be left behind.
        EXPECT_TRUE(reader.groups().empty()) << c.name;
        // Here the envelope is the whole tree with "response" still in it, so the general path has
        // everything it needs. In the test above the list was cut out.
        EXPECT_EQ(envelope, JsonText::parse(body)) << c.name;
    }
    // A text that is not JSON, even in a member nobody reads, fails as the
    // general reader fails it.
    for (const char *broken : {R"({"code":200,"response":[{"workgroupId":"G","owner":{},"x":tru}]})",
                               R"({"code":200,"response":[]} trailing)", R"({"code":200,"response":[)"}) {
        // The reader is made outside EXPECT_THROW so that it can still be asked after the
        // exception.
        WorkgroupListingReader reader;
        EXPECT_THROW(reader.read(QByteArray(broken)), JsonParseError) << broken;
        // This matters most for the second text: its list is complete and valid before the
        // trailing word makes the read fail, and still no groups may be reported.
        EXPECT_FALSE(reader.hasGroups()) << broken;
    }
}

} // namespace
