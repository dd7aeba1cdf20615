// Member lists that the core, connector and analytics namespaces share letter for letter: the
// enumerations of the API vocabulary and the identifier-description pair sets of tracked events.
// Each namespace declares its own types from these lists (record/enum_declare.h), so a value
// crosses between namespaces by wire string and keeps its position.
//
// Enumeration lists: X(identifier, wire string), in member order (positions are a contract).
// Pair-set lists: X(field, JSON key, enumeration, member identifier, wire string), in the order
// in which the pair set writes its keys (the first key written names an analytics event).
#pragma once

#include <optional>
#include <string_view>
#include <tuple>

#include "common/record/enum_declare.h"
#include "common/record/record.h"

// Thirteen members, ATOM_PACKAGE last. For several of them the identifier differs from the wire
// string, as fIREFOXADDONMV2 does from "FIREFOX_ADDON_MV2". Only the string crosses between
// namespaces, so such an identifier is used as it stands. Because positions are part of the
// contract, a new name goes after ATOM_PACKAGE; inserting it between existing members would shift
// every later member by one.
#define KALVEX_APPLICATION_NAME_MEMBERS(X)                                                      \
  X(SUBLIME, "SUBLIME") X(VS_CODE, "VS_CODE") X(JETBRAINS, "JETBRAINS")                         \
  X(fIREFOXADDONMV2, "FIREFOX_ADDON_MV2") X(fIREFOXADDONMV3, "FIREFOX_ADDON_MV3")               \
  X(sAFARIEXTENSIONMV2, "SAFARI_EXTENSION_MV2") X(sAFARIEXTENSIONMV3, "SAFARI_EXTENSION_MV3")   \
  X(KALVEX_FOR_DEVELOPERS, "KALVEX_FOR_DEVELOPERS") X(OS_SERVER, "OS_SERVER")                   \
  X(gOOGLECHROMEEXTENSIONMV2, "GOOGLE_CHROME_EXTENSION_MV2")                                    \
  X(gOOGLECHROMEEXTENSIONMV3, "GOOGLE_CHROME_EXTENSION_MV3") X(ULTRA_EDIT, "ULTRA_EDIT")        \
  X(ATOM_PACKAGE, "ATOM_PACKAGE")

// Eight members, WEB first and UNKNOWN eighth. Here each wire string equals its identifier letter
// for letter, so a value's identifier and its JSON text read the same.
#define KALVEX_PLATFORM_MEMBERS(X)                                                              \
  X(WEB, "WEB") X(MACOS, "MACOS") X(LINUX, "LINUX") X(WINDOWS, "WINDOWS") X(FUCHSIA, "FUCHSIA") \
  X(IOS, "IOS") X(ANDROID, "ANDROID") X(UNKNOWN, "UNKNOWN")

// Three members, ANONYMOUS third. The granularity list below also has ANONYMOUS in third place,
// but the lists stay separate: a member added to one leaves the other's positions unchanged.
#define KALVEX_PRIVACY_MEMBERS(X) X(OPEN, "OPEN") X(CLOSED, "CLOSED") X(ANONYMOUS, "ANONYMOUS")

// Three members: MANUAL, RECOMMENDED, AUTOMATIC. The identifier and the wire string are separate
// arguments. Renaming an identifier leaves the wire unchanged, while changing a string changes
// what every namespace that declares a type from this list writes and accepts.
#define KALVEX_MECHANISM_MEMBERS(X) \
  X(MANUAL, "MANUAL") X(RECOMMENDED, "RECOMMENDED") X(AUTOMATIC, "AUTOMATIC")

// Six members, ONBOARDING sixth. The analytics Classification record holds one generic and one
// specific member in separate required fields, and nothing in that record checks the two against
// each other.
#define KALVEX_CLASSIFICATION_GENERIC_MEMBERS(X)                                        \
  X(CODE, "CODE") X(TEXT, "TEXT") X(IMAGE, "IMAGE") X(VIDEO, "VIDEO") X(FILE, "FILE") \
  X(ONBOARDING, "ONBOARDING")

// Four members, ORIGINAL first and PREVIEW fourth; BOTH is its own member, written as the single
// string "BOTH".
#define KALVEX_ROLE_MEMBERS(X) \
  X(ORIGINAL, "ORIGINAL") X(ADDITIONAL, "ADDITIONAL") X(BOTH, "BOTH") X(PREVIEW, "PREVIEW")

// Three members: DEVICE, ACCOUNT, ANONYMOUS. TrackedUserProfile's granularity defaults to
// ANONYMOUS and is read with kStrictEnumString, so its value must come as a JSON string.
#define KALVEX_GRANULARITY_MEMBERS(X) X(DEVICE, "DEVICE") X(ACCOUNT, "ACCOUNT") X(ANONYMOUS, "ANONYMOUS")

// The two large lists agree up to "go"; after it they differ ("rs" moves, and the specific
// classification adds the onboarding members), so neither is derived from the other.
#define KALVEX_EXT_MEMBERS(X) \
  X(csv, "csv") X(doc, "doc") X(docm, "docm") X(docx, "docx") X(exe, "exe") X(gif, "gif") \
  X(ico, "ico") X(jpe, "jpe") X(jpeg, "jpeg") X(jpg, "jpg") X(jpgm, "jpgm") \
  X(jpgv, "jpgv") X(log, "log") X(mp2, "mp2") X(mp2a, "mp2a") X(mp3, "mp3") X(mp4, "mp4") \
  X(mp4a, "mp4a") X(oga, "oga") X(ogg, "ogg") X(ogv, "ogv") X(ogx, "ogx") X(ppt, "ppt") \
  X(pptx, "pptx") X(pptm, "pptm") X(qt, "qt") X(text, "text") X(tif, "tif") \
  X(tiff, "tiff") X(txt, "txt") X(wav, "wav") X(weba, "weba") X(webm, "webm") \
  X(webp, "webp") X(xla, "xla") X(xlam, "xlam") X(xlc, "xlc") X(xlm, "xlm") X(xls, "xls") \
  X(xlsb, "xlsb") X(xlsm, "xlsm") X(xlsx, "xlsx") X(xlt, "xlt") X(xltm, "xltm") \
  X(xltx, "xltx") X(pdf, "pdf") X(png, "png") X(rpm, "rpm") X(zip, "zip") X(woff, "woff") \
  X(woff2, "woff2") X(svg, "svg") X(svgz, "svgz") X(bin, "bin") X(bmp, "bmp") \
  X(eot, "eot") X(gz, "gz") X(jar, "jar") X(mpkg, "mpkg") X(ai, "ai") X(eps, "eps") \
  X(zsh, "zsh") X(dmg, "dmg") X(list, "list") X(rtx, "rtx") X(uri, "uri") X(uris, "uris") \
  X(urls, "urls") X(css, "css") X(dart, "dart") X(html, "html") X(htm, "htm") \
  X(java, "java") X(js, "js") X(json, "json") X(jsonml, "jsonml") X(ps, "ps") \
  X(ssml, "ssml") X(wasm, "wasm") X(xaml, "xaml") X(rss, "rss") X(rtf, "rtf") \
  X(cco, "cco") X(pl, "pl") X(pm, "pm") X(xhtml, "xhtml") X(xml, "xml") X(ecma, "ecma") \
  X(node, "node") X(php, "php") X(py, "py") X(pyc, "pyc") X(class_, "class") X(cpp, "cpp") \
  X(cc, "cc") X(c, "c") X(p, "p") X(pas, "pas") X(curl, "curl") X(cxx, "cxx") X(hh, "hh") \
  X(mcurl, "mcurl") X(go, "go") X(rs, "rs") X(sh, "sh") X(swift, "swift") X(ts, "ts") \
  X(rb, "rb") X(cs, "cs") X(bat, "bat") X(coffee, "coffee") X(erl, "erl") X(hs, "hs") \
  X(lua, "lua") X(md, "md") X(matlab, "matlab") X(m, "m") X(ps1, "ps1") X(r, "r") \
  X(scala, "scala") X(sql, "sql") X(tex, "tex")

// This list has 125 members against the Ext list's 122, and both agree through "go", the 103rd.
// After that, "sh", "swift" and "rs" follow in that order, and three onboarding members come after
// "cs". So "rs" is 104th in Ext but 106th here, and "tex" is 122nd there but 125th here. Mapping
// Ext's 104th member to this list by position would give "sh"; mapping by wire string keeps "rs".
// class_ writes "class", because a C++ keyword can't be an identifier, and onboarding1 writes
// "onboarding_1".
#define KALVEX_CLASSIFICATION_SPECIFIC_MEMBERS(X) \
  X(csv, "csv") X(doc, "doc") X(docm, "docm") X(docx, "docx") X(exe, "exe") X(gif, "gif") \
  X(ico, "ico") X(jpe, "jpe") X(jpeg, "jpeg") X(jpg, "jpg") X(jpgm, "jpgm") \
  X(jpgv, "jpgv") X(log, "log") X(mp2, "mp2") X(mp2a, "mp2a") X(mp3, "mp3") X(mp4, "mp4") \
  X(mp4a, "mp4a") X(oga, "oga") X(ogg, "ogg") X(ogv, "ogv") X(ogx, "ogx") X(ppt, "ppt") \
  X(pptx, "pptx") X(pptm, "pptm") X(qt, "qt") X(text, "text") X(tif, "tif") \
  X(tiff, "tiff") X(txt, "txt") X(wav, "wav") X(weba, "weba") X(webm, "webm") \
  X(webp, "webp") X(xla, "xla") X(xlam, "xlam") X(xlc, "xlc") X(xlm, "xlm") X(xls, "xls") \
  X(xlsb, "xlsb") X(xlsm, "xlsm") X(xlsx, "xlsx") X(xlt, "xlt") X(xltm, "xltm") \
  X(xltx, "xltx") X(pdf, "pdf") X(png, "png") X(rpm, "rpm") X(zip, "zip") X(woff, "woff") \
  X(woff2, "woff2") X(svg, "svg") X(svgz, "svgz") X(bin, "bin") X(bmp, "bmp") \
  X(eot, "eot") X(gz, "gz") X(jar, "jar") X(mpkg, "mpkg") X(ai, "ai") X(eps, "eps") \
  X(zsh, "zsh") X(dmg, "dmg") X(list, "list") X(rtx, "rtx") X(uri, "uri") X(uris, "uris") \
  X(urls, "urls") X(css, "css") X(dart, "dart") X(html, "html") X(htm, "htm") \
  X(java, "java") X(js, "js") X(json, "json") X(jsonml, "jsonml") X(ps, "ps") \
  X(ssml, "ssml") X(wasm, "wasm") X(xaml, "xaml") X(rss, "rss") X(rtf, "rtf") \
  X(cco, "cco") X(pl, "pl") X(pm, "pm") X(xhtml, "xhtml") X(xml, "xml") X(ecma, "ecma") \
  X(node, "node") X(php, "php") X(py, "py") X(pyc, "pyc") X(class_, "class") X(cpp, "cpp") \
  X(cc, "cc") X(c, "c") X(p, "p") X(pas, "pas") X(curl, "curl") X(cxx, "cxx") X(hh, "hh") \
  X(mcurl, "mcurl") X(go, "go") X(sh, "sh") X(swift, "swift") X(rs, "rs") X(ts, "ts") \
  X(rb, "rb") X(cs, "cs") X(onboarding1, "onboarding_1") X(onboarding2, "onboarding_2") \
  X(onboarding3, "onboarding_3") X(bat, "bat") X(coffee, "coffee") X(erl, "erl") \
  X(hs, "hs") X(lua, "lua") X(md, "md") X(matlab, "matlab") X(m, "m") X(ps1, "ps1") \
  X(r, "r") X(scala, "scala") X(sql, "sql") X(tex, "tex")

// Seven format pairs. Each X gives the field (formatCreated), the JSON key ("format_created"), a
// one-member enumeration type, that member's identifier and its wire string
// ("a_format_was_created"). Declared as a pair set, this list yields a record whose formatCreated
// is an optional of that enumeration, read under "format_created".
#define KALVEX_FORMAT_EVENT_PAIRS(X) \
  X(formatCreated, "format_created", TrackedFormatEventIdentifierDescriptionPairsFormatCreatedEnum, \
    aFormatWasCreated, "a_format_was_created") \
  X(formatCopied, "format_copied", TrackedFormatEventIdentifierDescriptionPairsFormatCopiedEnum, \
    ifAFormatWasEntirelyCopied, "if_a_format_was_entirely_copied") \
  X(formatPartiallyCopied, "format_partially_copied", TrackedFormatEventIdentifierDescriptionPairsFormatPartiallyCopiedEnum, \
    ifAFormatWasPartiallyCopied, "if_a_format_was_partially_copied") \
  X(formatDownloaded, "format_downloaded", TrackedFormatEventIdentifierDescriptionPairsFormatDownloadedEnum, \
    ifAFormatWasDownloaded, "if_a_format_was_downloaded") \
  X(formatDeleted, "format_deleted", TrackedFormatEventIdentifierDescriptionPairsFormatDeletedEnum, \
    ifAFormatWasDeleted, "if_a_format_was_deleted") \
  X(formatGenericClassificationUpdated, "format_generic_classification_updated", TrackedFormatEventIdentifierDescriptionPairsFormatGenericClassificationUpdatedEnum, \
    ifAGenericClassificationWasChangedOnAFormat, "if_a_generic_classification_was_changed_on_a_format") \
  X(formatSpecificClassificationUpdated, "format_specific_classification_updated", TrackedFormatEventIdentifierDescriptionPairsFormatSpecificClassificationUpdatedEnum, \
    ifASpecificClassificationWasChangedOnAFormat, "if_a_specific_classification_was_changed_on_a_format")

// Nine asset pairs. The key and the wire string need not share words: assetFormatCopied is keyed
// "asset_format_copied", yet its only accepted value is "an_asset_preview_format_was_copied".
// Editing either string changes a different part of the JSON: the key names the field, the wire
// string is its value.
#define KALVEX_ASSET_EVENT_PAIRS(X) \
  X(assetCreated, "asset_created", TrackedAssetEventIdentifierDescriptionPairsAssetCreatedEnum, \
    anAssetWasCreated, "an_asset_was_created") \
  X(assetViewed, "asset_viewed", TrackedAssetEventIdentifierDescriptionPairsAssetViewedEnum, \
    anAssetWasViewed, "an_asset_was_viewed") \
  X(assetFormatCopied, "asset_format_copied", TrackedAssetEventIdentifierDescriptionPairsAssetFormatCopiedEnum, \
    anAssetPreviewFormatWasCopied, "an_asset_preview_format_was_copied") \
  X(assetFormatDownloaded, "asset_format_downloaded", TrackedAssetEventIdentifierDescriptionPairsAssetFormatDownloadedEnum, \
    anAssetFormatWasDownloaded, "an_asset_format_was_downloaded") \
  X(assetDeleted, "asset_deleted", TrackedAssetEventIdentifierDescriptionPairsAssetDeletedEnum, \
    anAssetWasDeleted, "an_asset_was_deleted") \
  X(assetDescriptionUpdated, "asset_description_updated", TrackedAssetEventIdentifierDescriptionPairsAssetDescriptionUpdatedEnum, \
    anAssetWasRedescribedByTheUser, "an_asset_was_redescribed_by_the_user") \
  X(assetNameUpdated, "asset_name_updated", TrackedAssetEventIdentifierDescriptionPairsAssetNameUpdatedEnum, \
    anAssetWasRenamedByTheUser, "an_asset_was_renamed_by_the_user") \
  X(assetFormatGenericClassificationUpdated, "asset_format_generic_classification_updated", TrackedAssetEventIdentifierDescriptionPairsAssetFormatGenericClassificationUpdatedEnum, \
    aGenericClassificationWasChangedOnAFormatWithinAnAsset, "a_generic_classification_was_changed_on_a_format_within_an_asset") \
  X(assetFormatSpecificClassificationUpdated, "asset_format_specific_classification_updated", TrackedAssetEventIdentifierDescriptionPairsAssetFormatSpecificClassificationUpdatedEnum, \
    aSpecificClassificationWasChangedOnAFormatWithinAnAsset, "a_specific_classification_was_changed_on_a_format_within_an_asset")

// Twelve session pairs. Each wire string is matched letter for letter exactly as written here, so
// a client or another namespace must send it with the same wording, including any unusual
// phrasing.
#define KALVEX_SESSION_EVENT_PAIRS(X) \
  X(sessionInitialized, "session_initialized", TrackedSessionEventIdentifierDescriptionPairsSessionInitializedEnum, \
    aSessionHasBeenInitializedAndTheApplicationHasBeenOpened, "a_session_has_been_initialized_and_the_application_has_been_opened") \
  X(sessionLocalConnectionSucceeded, "session_local_connection_succeeded", TrackedSessionEventIdentifierDescriptionPairsSessionLocalConnectionSucceededEnum, \
    oneOrMoreApplicationsHasSuccessfullyConnected, "one_or_more_applications_has_successfully_connected") \
  X(sessionLocalConnectionFailed, "session_local_connection_failed", TrackedSessionEventIdentifierDescriptionPairsSessionLocalConnectionFailedEnum, \
    oneOrMoreApplicationsHasFailedToConnectLocally, "one_or_more_applications_has_failed_to_connect_locally") \
  X(sessionInactive, "session_inactive", TrackedSessionEventIdentifierDescriptionPairsSessionInactiveEnum, \
    aSessionIsInactiveBecauseTheApplicationIsNotInTheForeground, "a_session_is_inactive_because_the_application_is_not_in_the_foreground") \
  X(sessionActive, "session_active", TrackedSessionEventIdentifierDescriptionPairsSessionActiveEnum, \
    aSessionIsActiveBecauseTheApplicationIsInTheForeground, "a_session_is_active_because_the_application_is_in_the_foreground") \
  X(sessionTerminated, "session_terminated", TrackedSessionEventIdentifierDescriptionPairsSessionTerminatedEnum, \
    aSessionHasBeenEndedAndTheApplicationHasBeenClosed, "a_session_has_been_ended_and_the_application_has_been_closed") \
  X(sessionAuthenticatedWithSignIn, "session_authenticated_with_sign_in", TrackedSessionEventIdentifierDescriptionPairsSessionAuthenticatedWithSignInEnum, \
    aUserHasSignedIntoThisSessionWithAAnExternalAccount, "a_user_has_signed_into_this_session_with_a_an_external_account") \
  X(sessionUnauthenticatedWithSignOut, "session_unauthenticated_with_sign_out", TrackedSessionEventIdentifierDescriptionPairsSessionUnauthenticatedWithSignOutEnum, \
    aUserHasSignedOutOfThisSession, "a_user_has_signed_out_of_this_session") \
  X(sessionUnauthenticatedWithDismiss, "session_unauthenticated_with_dismiss", TrackedSessionEventIdentifierDescriptionPairsSessionUnauthenticatedWithDismissEnum, \
    aUserDidNotSignIntoTheSessionWithADismissal, "a_user_did_not_sign_into_the_session_with_a_dismissal") \
  X(sessionUnauthenticatedWithRemind, "session_unauthenticated_with_remind", TrackedSessionEventIdentifierDescriptionPairsSessionUnauthenticatedWithRemindEnum, \
    aUserDidNotSignIntoTheSessionWithAReminder, "a_user_did_not_sign_into_the_session_with_a_reminder") \
  X(sessionOnboardingInitialized, "session_onboarding_initialized", TrackedSessionEventIdentifierDescriptionPairsSessionOnboardingInitializedEnum, \
    onboardingHasBeenInitializedForThisSession, "onboarding_has_been_initialized_for_this_session") \
  X(sessionOnboardingCompleted, "session_onboarding_completed", TrackedSessionEventIdentifierDescriptionPairsSessionOnboardingCompletedEnum, \
    onboardingHasBeenCompletedForThisSession, "onboarding_has_been_completed_for_this_session")

// One pair only, so KALVEX_PAIR_ENUM_TYPES over it gives a one-type list and the pair set gives a
// record with one optional field. Together with the 9 asset, 7 format and 12 session pairs this
// makes 29 pair enumerations. Adding the 6 shared enumerations and the granularity one gives the
// 36 that local_api_client.h counts, so adding a pair here raises that count.
#define KALVEX_ASSETS_EVENT_PAIRS(X) \
  X(assetsSearched, "assets_searched", TrackedAssetsEventIdentifierDescriptionPairsAssetsSearchedEnum, \
    assetsWereSearched, "assets_were_searched")

// One one-member enumeration per pair of a list:
//   KALVEX_ASSET_EVENT_PAIRS(KALVEX_DECLARE_PAIR_ENUM)
#define KALVEX_DECLARE_PAIR_ENUM(f, k, E, m, w) KALVEX_DECLARE_ONE_MEMBER_ENUM(E, m, w)

// The enumeration types of a pair-set list, as a record::TypeList (record/type_registry.h).
#define KALVEX_PAIR_ENUM_TYPE_(f, k, E, m, w) , E
// PAIRS(KALVEX_PAIR_ENUM_TYPE_) expands to ", E1 , E2 ...", with a comma before each type. The
// void in front turns that into the valid argument list "void , E1 , E2 ...", and TypeListTail
// drops the void. For KALVEX_ASSETS_EVENT_PAIRS this becomes TypeListTail<void ,
// TrackedAssetsEventIdentifierDescriptionPairsAssetsSearchedEnum>, the list of that one type. Each
// E must already be declared where this is expanded.
#define KALVEX_PAIR_ENUM_TYPES(PAIRS) \
  typename ::kalvex::record::TypeListTail<void PAIRS(KALVEX_PAIR_ENUM_TYPE_)>::type

// A pair-set record: one optional field per pair. A present value must be a JSON string; a
// string that is not the pair's wire string leaves the field unset.
//   KALVEX_DECLARE_PAIR_SET(TrackedAssetEventIdentifierDescriptionPairs, KALVEX_ASSET_EVENT_PAIRS)
#define KALVEX_PAIR_MEMBER_(f, k, E, m, w) std::optional<E> f;
// Each field ends in a comma, which the braced list in KALVEX_DECLARE_PAIR_SET accepts after its
// last element. k is the JSON name and #f is the member identifier as a string, e.g.
// "formatCreated" beside "format_created". Self is the alias that KALVEX_DECLARE_PAIR_SET
// introduces, so this macro only compiles inside it.
#define KALVEX_PAIR_FIELD_(f, k, E, m, w) \
  ::kalvex::record::field(&Self::f, k, #f, ::kalvex::record::kStrictEnumString),
// The list is expanded twice, once for the members and once for the fields, so both follow the
// list's order. kTypeName stringises Name, so the name the record is registered under is the
// struct's own identifier, e.g. "TrackedAssetEventIdentifierDescriptionPairs". A
// default-constructed pair set has every field unset.
#define KALVEX_DECLARE_PAIR_SET(Name, PAIRS)                         \
  struct Name {                                                      \
    PAIRS(KALVEX_PAIR_MEMBER_)                                       \
    static constexpr std::string_view kTypeName = #Name;             \
    static constexpr auto fields() {                                 \
      using Self = Name;                                             \
      return std::tuple{PAIRS(KALVEX_PAIR_FIELD_)};                  \
    }                                                                \
  };
