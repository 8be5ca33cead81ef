// Downloads of a WebKitGTK web view, decided by the program instead of the engine's defaults
// (which save every attachment of every frame into the download folder, over files of the same
// name).
//
// Which page starts a download (toolkit/download/download_origin.h says what the engine tells):
//  - a response that the engine would save (an attachment) is judged at its policy decision,
//    where the engine says whether the frame is the main frame: only the main frame showing a
//    trusted address may download; a sub-frame's attachment is ignored, because nothing says
//    which page made that frame;
//  - every download then passes download-started on the web context, attachments let through
//    above and links with a `download` attribute alike: its address must name a trusted page
//    (an http(s) address itself, a blob:'s origin); a data: address names none and is refused.
// A download let through is written by toolkit::download::DownloadFile: into a private folder,
// moved to a free name in the download folder when complete, removed when it fails or is
// cancelled.
#include <glib.h>
#include <libsoup/soup.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "toolkit/app/main_loop.h"
#include "toolkit/download/download_file.h"
#include "toolkit/download/download_folder.h"
#include "toolkit/download/download_origin.h"
#include "toolkit/download/file_name.h"
#include "toolkit/guard/engine_guard_gtk.h"

namespace toolkit::guard {
namespace {

constexpr const char* kContextHookedKey = "toolkit-downloads-hooked";
constexpr std::size_t kLoggedAddressBytes = 160;

std::string shown(const char* address) {
  std::string text = address ? address : "";
  if (text.size() > kLoggedAddressBytes) text = text.substr(0, kLoggedAddressBytes) + "…";
  return text;
}

bool is_attachment_response(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (!headers) return false;
  const char* last = soup_message_headers_get_one(headers, "Content-Disposition");
  const char* all = soup_message_headers_get_list(headers, "Content-Disposition");
  return (last && download::is_attachment(last)) || (all && download::is_attachment(all));
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  const auto& guard = *static_cast<const EngineGuard*>(data);
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!is_attachment_response(webkit_response_policy_decision_get_response(response_decision))) {
    return FALSE;
  }
  const char* address =
      webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response_decision));
  const bool main_frame =
      webkit_response_policy_decision_is_main_frame_main_resource(response_decision);
  if (main_frame && guarded([&] { return guard.trusts(address); })) {
    webkit_policy_decision_download(decision);
  } else {
    g_message("download refused: %s (an attachment %s)", shown(address).c_str(),
              main_frame ? "of a page that is not trusted" : "in a sub-frame");
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

struct DownloadJob;

// The downloads under way. When the program ends before they do, what they wrote is removed
// (the engine's objects are not destroyed at exit). Main thread only; never destroyed, so that the
// exit handler can still read it.
std::set<DownloadJob*>& jobs_under_way() {
  static auto* jobs = new std::set<DownloadJob*>;
  return *jobs;
}

// One download let through, owned by its WebKitDownload.
struct DownloadJob {
  DownloadJob() {
    static const bool exit_handler = [] {
      std::atexit([] {
        for (DownloadJob* job : jobs_under_way()) job->file.reset();
      });
      return true;
    }();
    (void)exit_handler;
    jobs_under_way().insert(this);
  }
  ~DownloadJob() { jobs_under_way().erase(this); }
  DownloadJob(const DownloadJob&) = delete;
  DownloadJob& operator=(const DownloadJob&) = delete;

  std::optional<download::DownloadFile> file;
  bool failed = false;
};

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto& job = *static_cast<DownloadJob*>(data);
  auto folder = download::download_folder(download::FolderSettings::from_process());
  std::expected<download::DownloadFile, std::string> file =
      folder ? download::DownloadFile::begin(*folder,
                                             download::safe_file_name(suggested ? suggested : ""))
             : std::unexpected(folder.error());
  if (!file) {
    g_message("download not saved: %s", file.error().c_str());
    webkit_download_cancel(download);
    return TRUE;
  }
  std::unique_ptr<gchar, decltype(&g_free)> destination(
      g_filename_to_uri(file->temporary_path().c_str(), nullptr, nullptr), &g_free);
  job.file = std::move(*file);
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, destination.get());
  return TRUE;
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto& job = *static_cast<DownloadJob*>(data);
  job.failed = true;
  if (!g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    g_message("download failed: %s", error->message);
  }
  job.file.reset();  // removes what was written
}

void on_finished(WebKitDownload*, gpointer data) {
  auto& job = *static_cast<DownloadJob*>(data);
  if (!job.failed && job.file) {
    auto saved = job.file->finish();
    if (saved) {
      g_message("download saved: %s", saved->c_str());
    } else {
      g_message("download not saved: %s", saved.error().c_str());
    }
  }
  job.file.reset();
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  const char* address = webkit_uri_request_get_uri(webkit_download_get_request(download));
  const EngineGuard* guard = engine_guard(webkit_download_get_web_view(download));
  const bool allowed =
      guard && guarded([&] {
        auto page = download::download_origin(address ? address : "");
        return page && guard->options.trusted_page && guard->options.trusted_page(*page);
      });
  if (!allowed) {
    g_message("download refused: %s (not from a trusted page)", shown(address).c_str());
    webkit_download_cancel(download);
    return;
  }
  auto* job = new DownloadJob;
  g_object_set_data_full(G_OBJECT(download), "toolkit-download-job", job,
                         [](gpointer data) { delete static_cast<DownloadJob*>(data); });
  webkit_download_set_allow_overwrite(download, FALSE);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), job);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), job);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), job);
}

}  // namespace

void attach_downloads(WebKitWebView* view, EngineGuard& guard) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &guard);
  // Every download of every view of the context passes here once.
  WebKitWebContext* context = webkit_web_view_get_context(view);
  if (!g_object_get_data(G_OBJECT(context), kContextHookedKey)) {
    g_object_set_data(G_OBJECT(context), kContextHookedKey, GINT_TO_POINTER(1));
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
  }
}

}  // namespace toolkit::guard
