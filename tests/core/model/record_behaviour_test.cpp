// Construction defaults, equality, hashes, text forms and copies of the core records.
#include <gtest/gtest.h>

#include "core/model/core_types.h"

namespace kalvex::core {
namespace {

using record::copyWith;
using record::fromJson;
using record::hashBytes;
using record::hashOf;
using record::toJson;
using record::toString;

// Parses the text with parseJson and decodes the tree with fromJson<R>, so each case reaches the
// record through the same decoding step that JSON input takes, not through designated
// initializers.
template <class R>
R read(const char* text) {
  return fromJson<R>(parseJson(text));
}

// Encodes the record with toJson and dumps it to text. Tests compare that text exactly, so key
// order and number spelling both count: a SearchedAssets read with 1.0 writes 1.0 again.
template <class R>
std::string written(const R& r) {
  return dumpJson(toJson(r));
}

// A record's hash starts from the byte hash of its type name. A record whose fields are all absent
// or empty lists hashes to exactly this seed.
int64_t seedOf(std::string_view typeName) {
  return hashBytes(typeName);
}
// Hashes a string field value with the same codec the records use, so expected hashes can be built
// by hand with record::fold.
int64_t hashText(std::string_view s) {
  return record::ValueCodec<std::string>::hash(std::string(s));
}

// Expected hashes are rebuilt step by step: the type-name seed, then one fold per present field in
// declaration order. Absent fields and empty lists add no fold. A
// LanguageClassifierPriorReturnable holding two empty vectors therefore hashes to its bare seed.
TEST(CoreRecordHash, FoldsFieldsInOrderSkippingAbsentOnesAndEmptyLists) {
  EXPECT_EQ(hashOf(Tags{}), seedOf("Tags"));
  EXPECT_EQ(hashOf(FlattenedTags{}), seedOf("FlattenedTags"));
  EXPECT_EQ(hashOf(TransferableBytes{}), seedOf("TransferableBytes"));
  EXPECT_EQ(hashOf(LanguageClassifierPriorReturnable{.top5SortedDesc = std::vector<std::string>{},
                                                     .top5Colours = std::vector<int64_t>{}}),
            seedOf("LanguageClassifierPriorReturnable"));

  // Only base is present, so there is a single fold: fold(seed, hash("b")).
  EXPECT_EQ(hashOf(FlattenedPreview{.base = "b"}),
            record::fold(seedOf("FlattenedPreview"), hashText("b")));
  // A present overlay folds again on top of the base result, so the expected value nests the fold
  // calls in field order.
  EXPECT_EQ(hashOf(FlattenedPreview{.base = "b", .overlay = "o"}),
            record::fold(record::fold(seedOf("FlattenedPreview"), hashText("b")), hashText("o")));
  // Booleans fold a fixed constant. The constant differs for true and false, so the two themes get
  // different hashes and also compare unequal.
  EXPECT_EQ(hashOf(Theme{.dark = true}), record::fold(seedOf("Theme"), 1231));
  EXPECT_EQ(hashOf(Theme{.dark = false}), record::fold(seedOf("Theme"), 1237));
  EXPECT_NE(Theme{.dark = true}, Theme{.dark = false});

  // The empty objects for created and updated read as timestamps with nothing set. The nested
  // asset must carry its required fields or the read would throw.
  Tag tag = read<Tag>(R"({"id":"t","text":"x","mechanism":"MANUAL","asset":{"id":"a","creator":"c",
      "created":{},"updated":{},"formats":{"iterable":[]},"preview":{"base":"f"},"original":"f",
      "mechanism":"MANUAL"},"created":{},"updated":{}})");
  // A one-element list is not empty, so it is folded in. The fold takes the list codec's hash of
  // the whole vector, not the tag's own hash.
  Tags one{.iterable = std::vector<Tag>{tag}};
  EXPECT_EQ(hashOf(one),
            record::fold(seedOf("Tags"), record::ValueCodec<std::vector<Tag>>::hash({tag})));
}

// Two records are equal only when the same fields are present with equal values. A record built in
// code and one read from matching JSON are equal and hash alike.
TEST(CoreRecordEquality, ComparesFieldByFieldWithPresence) {
  EXPECT_EQ(Notification{.id = 1}, read<Notification>(R"({"id":1})"));
  EXPECT_EQ(hashOf(Notification{.id = 1}), hashOf(read<Notification>(R"({"id":1})")));
  // Same id, but title is present on one side only, so the records differ.
  EXPECT_NE(Notification{.id = 1}, (Notification{.id = 1, .title = "t"}));

  // Numbers compare by value, whether written as integer or fraction.
  auto a = read<SearchedAssets>(R"({"iterable":[],"suggested":1,"exact":2})");
  // Written with fractions, yet equal to a and hashing the same. The written text still keeps the
  // fractional spelling, so equality ignores a difference that the text form shows.
  auto b = read<SearchedAssets>(R"({"iterable":[],"suggested":1.0,"exact":2.0})");
  EXPECT_EQ(a, b);
  EXPECT_EQ(hashOf(a), hashOf(b));
  EXPECT_EQ(written(b), R"({"iterable":[],"suggested":1.0,"exact":2.0})");

  // Maps compare regardless of order; absent and empty differ.
  auto p =
      read<CodeAnalysis>(R"({"type":"CODE","prediction":{"a":1,"b":2},"id":"c","analysis":"x"})");
  // The key order differs and 1 is spelled 1.0, yet the maps compare and hash equal.
  auto q =
      read<CodeAnalysis>(R"({"type":"CODE","prediction":{"b":2,"a":1.0},"id":"c","analysis":"x"})");
  EXPECT_EQ(p, q);
  EXPECT_EQ(hashOf(p), hashOf(q));
  // Built without maps, so prediction and similarity are absent and left out of the written text.
  CodeAnalysis built{.type = ClassificationGenericEnum::CODE, .id = "c", .analysis = "x"};
  EXPECT_EQ(written(built), R"({"type":"CODE","id":"c","analysis":"x"})");
  // Reading that text back fills the missing code analysis maps with empty ones, and an empty map
  // is not equal to an absent one.
  EXPECT_NE(built, read<CodeAnalysis>(written(built).c_str()));

  // Lists compare in order.
  auto m1 = read<FormatMetric>(R"({"generic":"CODE","specific":"py","identifiers":["a","b"]})");
  // The same identifiers in reverse order make the records unequal.
  auto m2 = read<FormatMetric>(R"({"generic":"CODE","specific":"py","identifiers":["b","a"]})");
  EXPECT_NE(m1, m2);

  // An unset label differs from a label at 0.
  EXPECT_NE(LanguageClassifierDistribution{}, LanguageClassifierDistribution{.py = 0});
  // An empty object reads as a default Users. A Tags read with an empty list equals a default
  // Tags, whose list is present and empty.
  EXPECT_EQ(read<Users>("{}"), Users{});
  EXPECT_EQ(read<Tags>(R"({"iterable":[]})"), Tags{});
}

// Values can come from aggregate initialization, from fromJson of a null Json, or from fromJson of
// an object. Each record decides separately which of these routes fills defaults.
TEST(CoreRecordDefaults, StartingAndLazyValues) {
  // A profile made for reading holds placeholders only when read from null.
  UserProfile fromNull = fromJson<UserProfile>(Json());
  EXPECT_EQ(fromNull.picture, std::string(kUserProfilePlaceholderPicture));
  EXPECT_EQ(fromNull.email, std::string(kUserProfilePlaceholderEmail));
  // Designated initializers leave picture absent, and absent fields are not written.
  UserProfile built{
      .id = "u", .aesthetics = Aesthetics{.theme = Theme{.dark = true}, .font = Font{.size = 16}}};
  EXPECT_FALSE(built.picture.has_value());
  EXPECT_EQ(written(built),
            R"({"id":"u","aesthetics":{"theme":{"dark":true},"font":{"size":16}}})");

  // A default-constructed Auth0User has name, picture and email set. Reading null gives the same
  // record, but reading {} leaves all three absent.
  Auth0User fresh;
  EXPECT_EQ(fresh.name, "Kalvex User");
  EXPECT_TRUE(fresh.picture.has_value());
  EXPECT_TRUE(fresh.email.has_value());
  EXPECT_EQ(fromJson<Auth0User>(Json()), fresh);
  Auth0User readEmpty = read<Auth0User>("{}");
  EXPECT_FALSE(readEmpty.name || readEmpty.picture || readEmpty.email);
  // An empty identities list compares and hashes the same as leaving the list out.
  EXPECT_EQ(read<Auth0User>(R"({"identities":[]})"), readEmpty);
  EXPECT_EQ(hashOf(read<Auth0User>(R"({"identities":[]})")), hashOf(readEmpty));

  // Built with only an id, the record still gets username and granularity from its member
  // defaults, and both are written.
  EXPECT_EQ(written(TrackedUserProfile{.id = "u"}),
            R"({"id":"u","username":"unknown","granularity":"ANONYMOUS"})");
  // shortcut starts as an empty list and is written as [], so reading the text back gives an equal
  // record.
  TrackedKeyboardEvent key{.description = "d"};
  EXPECT_EQ(written(key), R"({"description":"d","shortcut":[]})");
  EXPECT_EQ(read<TrackedKeyboardEvent>(written(key).c_str()), key);
  // formats was not set, yet it is written as an empty list.
  EXPECT_EQ(
      written(TrackedAsset{
          .id = "a", .name = "n", .created = GroupedTimestamp{}, .updated = GroupedTimestamp{}}),
      R"({"id":"a","name":"n","formats":[],"created":{},"updated":{}})");
  EXPECT_EQ(written(FlattenedTags{}), R"({"iterable":[]})");
  // The default scope is present but empty, so dereferencing it does not throw.
  EXPECT_TRUE(SeededPKCE{}.scope->empty());
  // Reading null makes touched and scrolled false but leaves viewed unset. Calling get() on an
  // unset field throws FieldNotSetError.
  InteractedAssetInteractions interactions = fromJson<InteractedAssetInteractions>(Json());
  EXPECT_EQ(interactions.touched, false);
  EXPECT_EQ(interactions.scrolled, false);
  EXPECT_THROW((void)interactions.viewed.get(), FieldNotSetError);

  // Lists read from null are empty, made on first use.
  EXPECT_TRUE(fromJson<Tags>(Json()).iterable->empty());
  EXPECT_TRUE(fromJson<FlattenedFormats>(Json()).iterable->empty());
  EXPECT_THROW((void)fromJson<OrderedMetrics>(Json()).ordered.get(), FieldNotSetError);
  EXPECT_THROW(written(fromJson<Seed>(Json())), FieldNotSetError);
}

// The text form is the type name and a bracket, then name=value for each field in declaration
// order. Every field, the last one included, is followed by ", ". Absent fields print as null.
TEST(CoreRecordText, ClassNameAndFieldsInBrackets) {
  EXPECT_EQ(toString(Tags{}), "Tags[iterable=[], ]");
  EXPECT_EQ(toString(GroupedTimestamp{}), "GroupedTimestamp[value=null, readable=null, ]");
  // The timestamp prints with a space in place of the T and keeps all six fractional digits.
  EXPECT_EQ(toString(read<GroupedTimestamp>(R"({"value":"2024-01-02T03:04:05.678901Z"})")),
            "GroupedTimestamp[value=2024-01-02 03:04:05.678901Z, readable=null, ]");
  EXPECT_EQ(toString(FlattenedPreview{.base = "b"}), "FlattenedPreview[base=b, overlay=null, ]");
  // Values are not escaped, so a comma inside a value cannot be told apart from a field separator.
  EXPECT_EQ(toString(HtmlWebpage{.url = "u", .page = "<p>a, b</p>"}),
            "HtmlWebpage[url=u, page=<p>a, b</p>, ]");
  // The text form uses the field name dragAndDrop, not the JSON key drag_and_drop.
  EXPECT_EQ(
      toString(read<TrackedAssetEventCreationMetadataFile>(R"({"drag_and_drop":true})")),
      "TrackedAssetEventCreationMetadataFile[keyboard=null, dragAndDrop=true, interaction=null, ]");
  // Enumeration values print as their type name, a dot, and the value name.
  EXPECT_EQ(toString(Application{.id = "a",
                                 .name = ApplicationNameEnum::VS_CODE,
                                 .version = "1",
                                 .platform = PlatformEnum::MACOS,
                                 .onboarded = true,
                                 .privacy = PrivacyEnum::OPEN}),
            "Application[id=a, name=ApplicationNameEnum.VS_CODE, version=1, "
            "platform=PlatformEnum.MACOS, onboarded=true, privacy=PrivacyEnum.OPEN, ]");
  // The member defaults for username and granularity show up in the text form too.
  EXPECT_EQ(toString(TrackedUserProfile{.id = "u"}),
            "TrackedUserProfile[id=u, username=unknown, email=null, "
            "granularity=TrackedUserProfileGranularityEnum.ANONYMOUS, ]");
  // The enumeration value prints in camel case, prefixed by its long type name.
  EXPECT_TRUE(toString(read<TrackedAssetEventIdentifierDescriptionPairs>(
                           R"({"asset_created":"an_asset_was_created"})"))
                  .starts_with("TrackedAssetEventIdentifierDescriptionPairs[assetCreated="
                               "TrackedAssetEventIdentifierDescriptionPairsAssetCreatedEnum."
                               "anAssetWasCreated, assetViewed=null, "));
  // Every label field is listed, including unset ones, which print as null.
  EXPECT_TRUE(toString(LanguageClassifierDistribution{.py = 0.5})
                  .starts_with("LanguageClassifierDistribution[bat=null, c=null, "));
}

// Secret fields print as eight asterisks in the text form but are written in full to JSON.
TEST(CoreRecordText, SecretsAreMaskedButStillWritten) {
  OAuthToken token{.accessToken = "tok-secret",
                   .tokenType = OAuthTokenTokenTypeEnum::bearer,
                   .expiresIn = 60,
                   .scope = "openid",
                   .refreshToken = "refresh-secret"};
  std::string text = toString(token);
  EXPECT_EQ(text,
            "OAuthToken[accessToken=********, tokenType=OAuthTokenTokenTypeEnum.bearer, "
            "expiresIn=60, scope=openid, refreshToken=********, idToken=null, ]");
  // The enumeration value bearer is written as the string Bearer. idToken is absent, so it is left
  // out.
  EXPECT_EQ(
      written(token),
      R"({"access_token":"tok-secret","token_type":"Bearer","expires_in":60,"scope":"openid","refresh_token":"refresh-secret"})");
  // Every record here holds a secret-bearing field whose value contains the marker word, while the
  // other values avoid it. Any unmasked secret would therefore show up in the search below.
  for (const std::string& t :
       {toString(TokenizedPKCE{.grantType = TokenizedPKCEGrantTypeEnum::authorizationCode,
       .clientId = "c",
       .code = "code-secret",
       .redirectUri = "r",
       .codeVerifier = "verifier-secret"}),
        toString(ResultedPKCE{.code = "code-secret", .state = "s"}),
        toString(RevokedPKCE{.clientId = "c", .token = "token-secret"}),
        toString(ChallengedPKCE{.state = "s",
        .nonce = "n",
        .challenge = "c",
        .method = ChallengedPKCEMethodEnum::s256,
        .verifier = "verifier-secret"}),
        toString(Auth0UserMetadata{.globalId = "g", .cloudKey = "key-secret"}),
        toString(Auth0Identity{.accessToken = "token-secret"})}) {
    // The text is streamed on failure so the unmasked field can be seen.
    EXPECT_EQ(t.find("secret"), std::string::npos) << t;
  }
}

// copyWith makes a deep copy. Its optional second argument edits the copy before it is returned.
TEST(CoreRecordCopy, DeepAndWithChanges) {
  Websites sites = read<Websites>(R"({"iterable":[{"id":"w","asset":{"id":"a","creator":"c",
      "created":{},"updated":{},"formats":{"iterable":[]},"preview":{"base":"f"},"original":"f",
      "mechanism":"MANUAL"},"url":"u","name":"n","created":{},"updated":{},"mechanism":"AUTOMATIC"}]})");
  // The copy is equal to the original and has the same hash.
  Websites copy = copyWith(sites);
  EXPECT_EQ(copy, sites);
  EXPECT_EQ(hashOf(copy), hashOf(sites));
  // Changing the nested asset in the copy leaves the original's asset untouched, so the two share
  // no nested objects.
  copy.iterable->front().asset->id = "changed";
  EXPECT_EQ(sites.iterable->front().asset->id.get(), "a");

  Analysis analysis = read<Analysis>(
      R"({"code":{"type":"CODE","id":"c","analysis":"x"},"id":"x","format":"f","image":{"id":"i","analysis":"x"}})");
  // The lambda changes only format. The other fields keep the original's values.
  Analysis moved = copyWith(analysis, [](Analysis& a) { a.format = "g"; });
  EXPECT_EQ(moved.format.get(), "g");
  EXPECT_EQ(moved.id.get(), "x");
  EXPECT_EQ(moved.code, analysis.code);
  EXPECT_EQ(moved.image, analysis.image);

  // A copy of a code analysis built without maps gains empty ones.
  CodeAnalysis built{.type = ClassificationGenericEnum::CODE, .id = "c", .analysis = "x"};
  // Copying fills both absent code analysis maps with empty ones, the same way reading does.
  CodeAnalysis copied = copyWith(built);
  EXPECT_TRUE(copied.prediction && copied.prediction->empty());
  EXPECT_TRUE(copied.similarity && copied.similarity->empty());
  // Nested inside a format's analysis too.
  Format format =
      read<Format>(R"({"id":"f","creator":"c","classification":{"generic":"CODE","specific":"py"},
      "role":"ORIGINAL","ext":"py","application":{"id":"a","name":"VS_CODE","version":"1","platform":"LINUX",
      "onboarded":true,"privacy":"OPEN"},"asset":{"id":"a","creator":"c","created":{},"updated":{},
      "formats":{"iterable":[]},"preview":{"base":"f"},"original":"f","mechanism":"MANUAL"},
      "bytes":{"value":1,"readable":"1 B"},"created":{},"updated":{}})");
  // The maps are filled even when the code analysis sits inside a format's analysis, because the
  // copy recurses through nested records.
  format.analysis = Analysis{.code = built, .id = "x", .format = "f"};
  EXPECT_TRUE(copyWith(format).analysis->code->prediction.has_value());
}

// Reading a list from null gives an empty vector. Array elements are decoded in order into records
// of the given type.
TEST(CoreRecordLists, ListFromJson) {
  EXPECT_TRUE(record::listFromJson<SeededTag>(Json()).empty());
  auto tags = record::listFromJson<SeededTag>(
      parseJson(R"([{"text":"a","asset":"x"},{"text":"b","asset":"y"}])"));
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[1].text.get(), "b");
  auto refs = record::listFromJson<ReferencedFormat>(parseJson(R"([{"id":"1"},{"id":"2"}])"));
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0].id.get(), "1");
  EXPECT_TRUE(record::listFromJson<FormatMetric>(Json()).empty());
}

}  // namespace
}  // namespace kalvex::core
