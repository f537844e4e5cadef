#include "platform/gtk/configure_dialog.h"

#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
// Xlib's macros of these names would hide the engine's result type.
#undef Status
#undef Success

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/services.h"
#include "engine/imaging/image.h"
#include "engine/platform/host.h"
#include "engine/project/preview_picture.h"
#include "engine/shell/schedule.h"
#include "engine/shell/settings.h"
#include "platform/headless/headless_host.h"
#include "resources/configure_dialog_template.h"
#include "resources/saver_bitmap.h"

namespace {

// The dialog's trace, on standard error when GBX_DEBUG asks for it.
void DebugLog(const char* text) {
  if (DebugLogEnabled()) std::fprintf(stderr, "%s\n", text);
}

// Dialog units scale with the dialog's font, so the layout keeps its
// proportions whatever font and scaling the desktop uses: a horizontal unit is
// a quarter of the font's average letter width, a vertical one an eighth of
// its height.
struct BaseUnits {
  int x = 6, y = 13;
  int X(int du) const { return (du * x + 2) / 4; }
  int Y(int du) const { return (du * y + 4) / 8; }
};

// The base units of `widget`'s font; the classic 6 x 13 when it cannot be
// measured.
BaseUnits MeasureBaseUnits(GtkWidget* widget) {
  BaseUnits units;
  PangoLayout* layout = gtk_widget_create_pango_layout(
      widget, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  g_object_unref(layout);
  if (w > 0 && h > 0) {
    units.x = (w / 26 + 1) / 2;
    units.y = h;
  }
  return units;
}

struct Dialog {
  Host* host = nullptr;
  std::string settingsFile;
  GtkWidget* window = nullptr;
  GtkWidget* frame = nullptr;
  GtkWidget* soundBox = nullptr;
  GtkWidget* ok = nullptr;
  GtkWidget* cancel = nullptr;
  GdkPixbuf* picture = nullptr;
  bool shown = false;
  bool closedWithOk = false;
  bool cancelled = false;
  long paints = 0;
  long paintsTraced = 0;
  // The movie chooser.
  GtkWidget* moviePreview = nullptr;
  GtkWidget* movieCaption = nullptr;
  GtkWidget* moviePath = nullptr;
  GtkWidget* movieChoose = nullptr;
  GdkPixbuf* moviePicture = nullptr;  // null: bitmap 102 stands for it
  // A few seconds of the chosen movie, played in the frame once gbx has
  // made them; null until then, and where gbx is not there.
  GdkPixbufAnimation* movieClip = nullptr;
  GdkPixbufAnimationIter* movieClipFrame = nullptr;
  guint movieClipTimer = 0;
  struct ClipRequest* clipRequest = nullptr;  // the clip being made
  long moviePaints = 0;
  long moviePaintsTraced = 0;
  // The session band.
  GtkWidget* cycleMinutes = nullptr;
  GtkWidget* quietMinutes = nullptr;
  GtkWidget* schedule = nullptr;  // a text view, inside scheduleScroll
  GtkWidget* scheduleScroll = nullptr;
};

// A 24-bit picture as a pixbuf; null for any other.
GdkPixbuf* PixbufFromImage(Image* frame) {
  if (!frame || frame->BitCount() != 24) return nullptr;
  const int w = frame->Width(), h = frame->Height();
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  if (!pixbuf) return nullptr;
  guchar* rows = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* s = frame->PixelAt(x, y);  // blue, green, red
      guchar* d = rows + size_t(y) * size_t(stride) + size_t(x) * 3;
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
  return pixbuf;
}

// Bitmap 102 as a pixbuf; null when it cannot be read (the frame then
// stays empty).
GdkPixbuf* LoadSaverPicture() { return PixbufFromImage(LoadSaverBitmap().get()); }

// A control's rectangle in the dialog window's own coordinates, as text.
std::string Where(GtkWidget* control, GtkWidget* window) {
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(control, window, 0, 0, &x, &y);
  GtkAllocation a;
  gtk_widget_get_allocation(control, &a);
  char text[64];
  std::snprintf(text, sizeof text, "%d,%d %dx%d", x, y, a.width, a.height);
  return text;
}

// True while the "Sound Effects" box is checked.
[[nodiscard]] bool SoundBoxChecked(const Dialog& d) {
  return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(d.soundBox));
}

// `picture` stretched from its full size over the whole control with a
// plain copy, the black frame on top.
void DrawFramedPicture(GtkWidget* widget, cairo_t* cr, GdkPixbuf* picture) {
  const int w = gtk_widget_get_allocated_width(widget);
  const int h = gtk_widget_get_allocated_height(widget);
  if (picture && w > 0 && h > 0) {
    cairo_save(cr);
    cairo_scale(cr, double(w) / gdk_pixbuf_get_width(picture),
                double(h) / gdk_pixbuf_get_height(picture));
    gdk_cairo_set_source_pixbuf(cr, picture, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
  cairo_stroke(cr);
}

// The picture: bitmap 102 stretched over the whole control. Drawn on every
// paint.
gboolean OnFrameDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  Dialog& d = *static_cast<Dialog*>(data);
  DrawFramedPicture(widget, cr, d.picture);
  ++d.paints;
  return FALSE;
}

// The chosen movie's preview picture, or bitmap 102 where it has none (as
// the saver's own preview does). Drawn on every paint.
gboolean OnMoviePreviewDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  Dialog& d = *static_cast<Dialog*>(data);
  GdkPixbuf* picture = d.moviePicture ? d.moviePicture : d.picture;
  if (d.movieClipFrame) picture = gdk_pixbuf_animation_iter_get_pixbuf(d.movieClipFrame);
  DrawFramedPicture(widget, cr, picture);
  ++d.moviePaints;
  return FALSE;
}

// The movie path as typed or chosen; empty for the library.
std::string MoviePathText(const Dialog& d) {
  const char* text = gtk_entry_get_text(GTK_ENTRY(d.moviePath));
  return text ? text : "";
}

std::string EntryText(GtkWidget* entry) {
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry));
  return text ? text : "";
}

// The schedule's text as typed.
std::string ScheduleText(const Dialog& d) {
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(d.schedule));
  GtkTextIter begin, end;
  gtk_text_buffer_get_bounds(buffer, &begin, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &begin, &end, FALSE);
  std::string typed = text ? text : "";
  g_free(text);
  return typed;
}

// The clip of a movie: `gbx render --video` of its first seconds as a GIF,
// kept in the user's cache under a name made of the movie's path, size and
// time, so that a movie chosen again plays at once. The preview picture
// stands in the frame until the clip is there, and for good where no gbx
// is found or it fails.
constexpr int kClipWidth = 152;  // the saver's preview window
constexpr int kClipHeight = 112;
constexpr const char* kClipSeconds = "4";
constexpr const char* kClipRate = "10";

struct ClipRequest {
  Dialog* dialog;  // null once the dialog has moved on or closed
  std::string clip;
};

// The gbx that makes clips: $GAMBOLIX_GBX (set empty: none), else the
// installed one, else the one on the PATH; empty when there is none.
std::string ClipTool() {
  if (const char* named = g_getenv("GAMBOLIX_GBX")) return named;
  if (g_file_test(GBX_INSTALLED_TOOL, G_FILE_TEST_IS_EXECUTABLE)) return GBX_INSTALLED_TOOL;
  gchar* found = g_find_program_in_path("gbx");
  std::string tool = found ? found : "";
  g_free(found);
  return tool;
}

void StopClip(Dialog& d) {
  if (d.clipRequest) d.clipRequest->dialog = nullptr;
  d.clipRequest = nullptr;
  if (d.movieClipTimer) g_source_remove(d.movieClipTimer);
  d.movieClipTimer = 0;
  if (d.movieClipFrame) g_object_unref(d.movieClipFrame);
  d.movieClipFrame = nullptr;
  if (d.movieClip) g_object_unref(d.movieClip);
  d.movieClip = nullptr;
}

gboolean OnClipTick(gpointer data);

// Waits the current frame's time before the next (a still clip stays).
void ScheduleClipTick(Dialog& d) {
  const int delay = gdk_pixbuf_animation_iter_get_delay_time(d.movieClipFrame);
  d.movieClipTimer = delay > 0 ? g_timeout_add(guint(delay), OnClipTick, &d) : 0;
}

gboolean OnClipTick(gpointer data) {
  Dialog& d = *static_cast<Dialog*>(data);
  d.movieClipTimer = 0;
  (void)gdk_pixbuf_animation_iter_advance(d.movieClipFrame, nullptr);
  gtk_widget_queue_draw(d.moviePreview);
  ScheduleClipTick(d);
  return G_SOURCE_REMOVE;
}

// Plays the clip at `path`; false when it cannot be read.
bool PlayClip(Dialog& d, const std::string& path) {
  GdkPixbufAnimation* clip = gdk_pixbuf_animation_new_from_file(path.c_str(), nullptr);
  if (!clip) return false;
  d.movieClip = clip;
  d.movieClipFrame = gdk_pixbuf_animation_get_iter(clip, nullptr);
  ScheduleClipTick(d);
  gtk_widget_queue_draw(d.moviePreview);
  return true;
}

void OnClipMade(GPid pid, gint status, gpointer data) {
  g_spawn_close_pid(pid);
  auto* request = static_cast<ClipRequest*>(data);
  if (!request->dialog || !g_spawn_check_wait_status(status, nullptr)) return;
  Dialog& d = *request->dialog;
  d.clipRequest = nullptr;
  (void)PlayClip(d, request->clip);
}

void FreeClipRequest(gpointer data) { delete static_cast<ClipRequest*>(data); }

// Plays the movie file `path`'s clip, made first where the cache has none.
void StartClip(Dialog& d, const std::string& path) {
  GStatBuf st;
  if (g_stat(path.c_str(), &st) != 0) return;
  const std::string key = path + "\n" + std::to_string(int64_t(st.st_size)) + "\n" +
                          std::to_string(int64_t(st.st_mtime)) + "\n" + std::to_string(kClipWidth) +
                          "x" + std::to_string(kClipHeight);
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key.c_str(), -1);
  gchar* folder = g_build_filename(g_get_user_cache_dir(), "gambolix", "clips", nullptr);
  const std::string clip = std::string(folder) + "/" + digest + ".gif";
  g_free(digest);
  const bool folderMade = g_mkdir_with_parents(folder, 0700) == 0;
  g_free(folder);
  if (g_file_test(clip.c_str(), G_FILE_TEST_IS_REGULAR) && PlayClip(d, clip)) return;
  const std::string tool = ClipTool();
  if (tool.empty() || !folderMade) return;
  const std::string size = std::to_string(kClipWidth) + "x" + std::to_string(kClipHeight);
  const char* argv[] = {tool.c_str(), "render",    path.c_str(), "--size",
                        size.c_str(), "--seconds", kClipSeconds, "--video-fps",
                        kClipRate,    "--video",   clip.c_str(), nullptr};
  GPid pid = 0;
  if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                     GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                 G_SPAWN_STDERR_TO_DEV_NULL),
                     nullptr, nullptr, &pid, nullptr))
    return;
  d.clipRequest = new ClipRequest{&d, clip};
  g_child_watch_add_full(G_PRIORITY_DEFAULT, pid, OnClipMade, d.clipRequest, FreeClipRequest);
}

// Shows what the path names: a movie's preview picture (bitmap 102 when it
// has none) and its file name, a folder's name, or the library.
void ShowChosenMovie(Dialog& d) {
  const std::string path = MoviePathText(d);
  if (d.moviePicture) g_object_unref(d.moviePicture);
  d.moviePicture = nullptr;
  StopClip(d);
  std::string caption = kMovieLibraryCaption;
  if (!path.empty()) {
    gchar* base = g_path_get_basename(path.c_str());
    caption = base;
    g_free(base);
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
      caption += ", one at random";
    } else {
      // The reader's boxes (a damaged file) are kept, not shown over the dialog.
      HeadlessHost silent;
      Services services(silent);
      const std::unique_ptr<Image> preview = LoadPreviewPicture(path, services);
      // One that cannot be made 24-bit shows no picture (PixbufFromImage).
      if (preview) (void)preview->ConvertTo24Bit();
      d.moviePicture = PixbufFromImage(preview.get());
      StartClip(d, path);
    }
  }
  gtk_label_set_text(GTK_LABEL(d.movieCaption), caption.c_str());
  gtk_widget_queue_draw(d.moviePreview);
}

void OnMoviePathChanged(GtkEditable*, gpointer data) {
  Dialog& d = *static_cast<Dialog*>(data);
  DebugLog(("ConfigureDialog: movie \"" + MoviePathText(d) + "\"").c_str());
  ShowChosenMovie(d);
}

// The file chooser: a movie file, or with "Use this folder" the folder shown.
void OnChooseMovie(GtkButton*, gpointer data) {
  Dialog& d = *static_cast<Dialog*>(data);
  constexpr int kUseFolder = 1;
  GtkWidget* chooser = gtk_file_chooser_dialog_new(
      "Choose a movie", GTK_WINDOW(d.window), GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
      GTK_RESPONSE_CANCEL, "Use this _folder", kUseFolder, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileFilter* movies = gtk_file_filter_new();
  gtk_file_filter_set_name(movies, "Movies (.apj, .zip)");
  for (const char* pattern : {"*.apj", "*.APJ", "*.zip", "*.ZIP"})
    gtk_file_filter_add_pattern(movies, pattern);
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), movies);
  GtkFileFilter* all = gtk_file_filter_new();
  gtk_file_filter_set_name(all, "All files");
  gtk_file_filter_add_pattern(all, "*");
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), all);
  const std::string current = MoviePathText(d);
  if (!current.empty()) gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), current.c_str());
  const int response = gtk_dialog_run(GTK_DIALOG(chooser));
  gchar* chosen = nullptr;
  if (response == GTK_RESPONSE_ACCEPT)
    chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
  else if (response == kUseFolder)
    chosen = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
  if (chosen) {
    gtk_entry_set_text(GTK_ENTRY(d.moviePath), chosen);
    g_free(chosen);
  }
  gtk_widget_destroy(chooser);
}

// The widget for one control of the session band, remembered in `d`.
GtkWidget* MakeSessionControl(const SessionControl& c, Dialog& d) {
  GtkWidget* w = nullptr;
  switch (c.kind) {
    case SessionControlKind::Label:
      w = gtk_label_new(c.text);
      gtk_label_set_xalign(GTK_LABEL(w), 0.0f);
      break;
    case SessionControlKind::MinutesEdit:
      w = gtk_entry_new();
      gtk_entry_set_max_length(GTK_ENTRY(w), 4);
      gtk_entry_set_width_chars(GTK_ENTRY(w), 1);
      gtk_entry_set_input_purpose(GTK_ENTRY(w), GTK_INPUT_PURPOSE_DIGITS);
      gtk_style_context_add_class(gtk_widget_get_style_context(w), "gbx-entry");
      (c.id == kIdCycleMinutes ? d.cycleMinutes : d.quietMinutes) = w;
      break;
    case SessionControlKind::ScheduleEdit:
      d.schedule = gtk_text_view_new();
      w = d.scheduleScroll = gtk_scrolled_window_new(nullptr, nullptr);
      gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(w), GTK_SHADOW_IN);
      gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(w), GTK_POLICY_AUTOMATIC,
                                     GTK_POLICY_AUTOMATIC);
      gtk_container_add(GTK_CONTAINER(w), d.schedule);
      break;
  }
  return w;
}

// The widget for one control of the movie chooser.
GtkWidget* MakeMovieControl(const MovieControl& c, Dialog& d) {
  GtkWidget* w = nullptr;
  switch (c.kind) {
    case MovieControlKind::PreviewFrame:
      w = d.moviePreview = gtk_drawing_area_new();
      break;
    case MovieControlKind::Caption:
      w = d.movieCaption = gtk_label_new(c.text);
      gtk_label_set_ellipsize(GTK_LABEL(w), PANGO_ELLIPSIZE_MIDDLE);
      gtk_label_set_xalign(GTK_LABEL(w), 0.5f);
      break;
    case MovieControlKind::PathEdit:
      w = d.moviePath = gtk_entry_new();
      gtk_entry_set_placeholder_text(GTK_ENTRY(w), kMovieLibraryCaption);
      gtk_entry_set_width_chars(GTK_ENTRY(w), 1);
      gtk_style_context_add_class(gtk_widget_get_style_context(w), "gbx-entry");
      break;
    case MovieControlKind::ChooseButton:
      w = d.movieChoose = gtk_button_new_with_label(c.text);
      gtk_style_context_add_class(gtk_widget_get_style_context(w), "gbx-button");
      break;
  }
  return w;
}

// After each paint has reached the X server, the trace tells (once) where
// the window and its controls are and how the box opened, and then how many
// times the picture has been painted. Tests drive the dialog by these lines,
// so they are written only once the pixels can be read back.
void OnAfterPaint(GdkFrameClock*, gpointer data) {
  Dialog& d = *static_cast<Dialog*>(data);
  if (!DebugLogEnabled() || (d.paints == d.paintsTraced && d.moviePaints == d.moviePaintsTraced))
    return;
  gdk_display_sync(gtk_widget_get_display(d.window));
  if (!d.shown) {
    d.shown = true;
    std::string line = "ConfigureDialog: shown";
    GdkWindow* gdkWindow = gtk_widget_get_window(d.window);
    if (gdkWindow && GDK_IS_X11_WINDOW(gdkWindow)) {
      line += " window " + std::to_string(gdk_x11_window_get_xid(gdkWindow));
    }
    line += SoundBoxChecked(d) ? ", box checked" : ", box unchecked";
    line += ", box at " + Where(d.soundBox, d.window);
    line += ", OK at " + Where(d.ok, d.window);
    line += ", frame at " + Where(d.frame, d.window);
    line += ", movie frame at " + Where(d.moviePreview, d.window);
    line += ", path at " + Where(d.moviePath, d.window);
    line += ", movie \"" + MoviePathText(d) + "\"";
    line += ", Cancel at " + Where(d.cancel, d.window);
    DebugLog(line.c_str());
    DebugLog(("ConfigureDialog: session shown, cycle at " + Where(d.cycleMinutes, d.window) +
              ", quiet at " + Where(d.quietMinutes, d.window) + ", schedule at " +
              Where(d.scheduleScroll, d.window) + ", cycle \"" + EntryText(d.cycleMinutes) +
              "\", quiet \"" + EntryText(d.quietMinutes) + "\", " +
              std::to_string(ScheduleLinesOfText(ScheduleText(d)).size()) + " schedule lines")
                 .c_str());
  }
  if (d.paints != d.paintsTraced) {
    d.paintsTraced = d.paints;
    DebugLog(("ConfigureDialog: picture painted " + std::to_string(d.paints)).c_str());
  }
  if (d.moviePaints != d.moviePaintsTraced) {
    d.moviePaintsTraced = d.moviePaints;
    DebugLog(("ConfigureDialog: movie preview painted " + std::to_string(d.moviePaints) +
              (d.movieClipFrame ? " with its clip"
               : d.moviePicture ? " with its picture"
                                : " with bitmap 102"))
                 .c_str());
  }
}

// Hooks the trace to the end of every paint of the window.
void OnRealize(GtkWidget* window, gpointer data) {
  if (GdkFrameClock* clock = gtk_widget_get_frame_clock(window)) {
    g_signal_connect(clock, "after-paint", G_CALLBACK(OnAfterPaint), data);
  }
}

// Any command other than OK only repaints the picture.
void RepaintPicture(Dialog& d) { gtk_widget_queue_draw(d.frame); }

// A click on the box changes only the box (and repaints the picture).
void OnSoundBoxToggled(GtkToggleButton*, gpointer data) {
  Dialog& d = *static_cast<Dialog*>(data);
  DebugLog(SoundBoxChecked(d) ? "ConfigureDialog: box checked" : "ConfigureDialog: box unchecked");
  RepaintPicture(d);
}

// The failure message has reached the screen: the trace names its window,
// so that a test can answer it.
gboolean OnFailureMapped(GtkWidget* message, GdkEvent*, gpointer) {
  if (!DebugLogEnabled()) return FALSE;
  gdk_display_sync(gtk_widget_get_display(message));
  std::string line = "ConfigureDialog: save failure shown";
  GdkWindow* gdkWindow = gtk_widget_get_window(message);
  if (gdkWindow && GDK_IS_X11_WINDOW(gdkWindow)) {
    line += " window " + std::to_string(gdk_x11_window_get_xid(gdkWindow));
  }
  DebugLog(line.c_str());
  return FALSE;
}

void OnFailureAnswered(GtkDialog* message, gint, gpointer) {
  gtk_widget_destroy(GTK_WIDGET(message));
  DebugLog("ConfigureDialog: save failure closed");
}

gboolean OnRefusalMapped(GtkWidget* message, GdkEvent*, gpointer) {
  if (!DebugLogEnabled()) return FALSE;
  gdk_display_sync(gtk_widget_get_display(message));
  std::string line = "ConfigureDialog: refusal shown";
  GdkWindow* gdkWindow = gtk_widget_get_window(message);
  if (gdkWindow && GDK_IS_X11_WINDOW(gdkWindow)) {
    line += " window " + std::to_string(gdk_x11_window_get_xid(gdkWindow));
  }
  DebugLog(line.c_str());
  return FALSE;
}

void OnRefusalAnswered(GtkDialog* message, gint, gpointer) {
  gtk_widget_destroy(GTK_WIDGET(message));
  DebugLog("ConfigureDialog: refusal closed");
}

// Tells the user what OK cannot take, over the dialog, which stays open
// with nothing stored so that it can be put right.
void ShowRefusal(Dialog& d, const std::string& text) {
  // The trace keeps to one line.
  std::string line = "ConfigureDialog: OK refused: " + text;
  for (char& c : line)
    if (c == '\n') c = ' ';
  DebugLog(line.c_str());
  GtkWidget* message =
      gtk_message_dialog_new(GTK_WINDOW(d.window), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                             GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(message), "Error");
  g_signal_connect(message, "map-event", G_CALLBACK(OnRefusalMapped), &d);
  g_signal_connect(message, "response", G_CALLBACK(OnRefusalAnswered), &d);
  gtk_widget_show_all(message);
}

// Tells the user that the setting was not stored, over the dialog, which
// stays open so that OK can be tried again (or the setting kept as it was).
void ShowSaveFailure(Dialog& d) {
  std::string text = "The settings could not be saved";
  if (!d.settingsFile.empty()) text += " to " + d.settingsFile;
  text +=
      ": its folder cannot be written to, the disk is full, or something other than a file "
      "stands there. What was not saved is unchanged.";
  GtkWidget* message =
      gtk_message_dialog_new(GTK_WINDOW(d.window), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                             GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(message), "Error");
  g_signal_connect(message, "map-event", G_CALLBACK(OnFailureMapped), &d);
  g_signal_connect(message, "response", G_CALLBACK(OnFailureAnswered), &d);
  gtk_widget_show_all(message);
}

// OK stores the box's state and ends the dialog with result 1; when the
// setting cannot be stored the user is told and the dialog stays.
void OnOk(GtkButton*, gpointer data) {
  Dialog& d = *static_cast<Dialog*>(data);
  if (d.closedWithOk) return;
  // What is typed is checked before anything is stored.
  SessionSettings session;
  if (const Status typed = ParseSessionFields(EntryText(d.cycleMinutes), EntryText(d.quietMinutes),
                                              ScheduleText(d), session);
      !typed.Ok()) {
    ShowRefusal(d, typed.Message());
    return;
  }
  const bool on = SoundBoxChecked(d);
  if (!WriteSoundSetting(*d.host, on)) {
    DebugLog(on ? "ConfigureDialog: OK could not store Y"
                : "ConfigureDialog: OK could not store N");
    ShowSaveFailure(d);
    return;
  }
  DebugLog(on ? "ConfigureDialog: OK stored Y" : "ConfigureDialog: OK stored N");
  const std::string movie = MoviePathText(d);
  if (!WriteMovieSetting(*d.host, movie)) {
    DebugLog("ConfigureDialog: OK could not store the movie");
    ShowSaveFailure(d);
    return;
  }
  DebugLog(("ConfigureDialog: OK stored movie \"" + movie + "\"").c_str());
  if (!WriteSessionSettings(*d.host, session)) {
    DebugLog("ConfigureDialog: OK could not store the session");
    ShowSaveFailure(d);
    return;
  }
  DebugLog(("ConfigureDialog: OK stored cycle " + std::to_string(session.cycleMinutes) +
            ", quiet " + std::to_string(session.quietAfterMinutes) + ", " +
            std::to_string(session.schedule.size()) + " schedule lines")
               .c_str());
  d.closedWithOk = true;
  gtk_main_quit();
}

// Cancel, Esc and the close box end the dialog with nothing stored.
void CloseWithoutStoring(Dialog& d, const char* how) {
  if (d.closedWithOk || d.cancelled) return;
  d.cancelled = true;
  DebugLog((std::string("ConfigureDialog: ") + how + ": nothing stored").c_str());
  gtk_main_quit();
}

void OnCancel(GtkButton*, gpointer data) {
  CloseWithoutStoring(*static_cast<Dialog*>(data), "Cancel");
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  CloseWithoutStoring(*static_cast<Dialog*>(data), "close box");
  return TRUE;  // the window goes after the loop
}

// Esc cancels; Enter presses the default button, OK (but in the schedule).
gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  Dialog& d = *static_cast<Dialog*>(data);
  switch (event->keyval) {
    case GDK_KEY_Escape:
      CloseWithoutStoring(d, "Esc");
      return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      // In the schedule, Enter begins the next line.
      if (gtk_window_get_focus(GTK_WINDOW(d.window)) == d.schedule) return FALSE;
      gtk_widget_activate(d.ok);
      return TRUE;
    default:
      return FALSE;
  }
}

// The widget for one control of the template, remembered in `d` by its role.
GtkWidget* MakeControl(const DialogControl& c, Dialog& d) {
  GtkWidget* w = nullptr;
  switch (c.kind) {
    case DialogControlKind::DefaultPushButton:
      w = gtk_button_new_with_label(c.text);
      gtk_style_context_add_class(gtk_widget_get_style_context(w), "gbx-button");
      gtk_widget_set_can_default(w, TRUE);
      break;
    case DialogControlKind::PushButton:
      w = gtk_button_new_with_label(c.text);
      gtk_style_context_add_class(gtk_widget_get_style_context(w), "gbx-button");
      break;
    case DialogControlKind::BlackFrame:
      w = gtk_drawing_area_new();
      break;
    case DialogControlKind::CentredText:
      w = gtk_label_new(c.text);
      gtk_label_set_justify(GTK_LABEL(w), GTK_JUSTIFY_CENTER);
      gtk_label_set_xalign(GTK_LABEL(w), 0.5f);
      break;
    case DialogControlKind::AutoCheckBox:
      w = gtk_check_button_new_with_label(c.text);
      gtk_style_context_add_class(gtk_widget_get_style_context(w), "gbx-check");
      break;
  }
  if (c.id == kIdOk) d.ok = w;
  if (c.id == kIdCancel) d.cancel = w;
  if (c.id == kIdPictureFrame) d.frame = w;
  if (c.id == kIdSoundBox) d.soundBox = w;
  return w;
}

// Keeps the push button and the check box within their template boxes:
// themes pad them for touch screens.
void TightenControls() {
  static const char kCss[] =
      "button.gbx-button { padding: 0 4px; min-height: 0; }\n"
      "checkbutton.gbx-check { padding: 0; min-height: 0; }\n"
      "entry.gbx-entry { padding: 0 2px; min-height: 0; }\n";
  GtkCssProvider* css = gtk_css_provider_new();
  if (gtk_css_provider_load_from_data(css, kCss, -1, nullptr)) {
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  g_object_unref(css);
}

}  // namespace

int RunConfigureDialog(Host& host, const std::string& settingsFile) {
  if (!gtk_init_check(nullptr, nullptr)) {
    host.ShowMessageBox(BoxKind::Error, "Error",
                        "Cannot open the display for the configuration dialog.\n");
    return 0;
  }
  TightenControls();

  Dialog d;
  d.host = &host;
  d.settingsFile = settingsFile;
  d.picture = LoadSaverPicture();

  d.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(d.window);
  gtk_window_set_title(window, kConfigureDialogCaption);
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  const BaseUnits u = MeasureBaseUnits(d.window);

  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, u.X(kConfigureDialogWidth + kMovieChooserWidth),
                              u.Y(kConfigureDialogHeight + kSessionBandHeight));
  gtk_container_add(GTK_CONTAINER(d.window), fixed);
  // Each control at its box of the template; the size is a minimum, so a
  // theme that needs more room for a text still shows it whole.
  for (const DialogControl& c : kConfigureDialogControls) {
    GtkWidget* control = MakeControl(c, d);
    gtk_widget_set_size_request(control, u.X(c.width), u.Y(c.height));
    gtk_fixed_put(GTK_FIXED(fixed), control, u.X(c.x), u.Y(c.y));
  }
  for (const MovieControl& c : kMovieChooserControls) {
    GtkWidget* control = MakeMovieControl(c, d);
    gtk_widget_set_size_request(control, u.X(c.width), u.Y(c.height));
    gtk_fixed_put(GTK_FIXED(fixed), control, u.X(c.x), u.Y(c.y));
  }
  for (const SessionControl& c : kSessionControls) {
    GtkWidget* control = MakeSessionControl(c, d);
    // The schedule spans the movie chooser's column too.
    const int width =
        c.kind == SessionControlKind::ScheduleEdit ? c.width + kMovieChooserWidth : c.width;
    gtk_widget_set_size_request(control, u.X(width), u.Y(c.height));
    gtk_fixed_put(GTK_FIXED(fixed), control, u.X(c.x), u.Y(c.y));
  }
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(d.soundBox), ReadSoundSetting(host));
  const SessionSettings session = ReadSessionSettings(host);
  gtk_entry_set_text(GTK_ENTRY(d.cycleMinutes), std::to_string(session.cycleMinutes).c_str());
  gtk_entry_set_text(GTK_ENTRY(d.quietMinutes), std::to_string(session.quietAfterMinutes).c_str());
  std::string scheduleText;
  for (const std::string& line : session.schedule) scheduleText += line + "\n";
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(d.schedule)),
                           scheduleText.c_str(), -1);
  gtk_entry_set_text(GTK_ENTRY(d.moviePath), ReadMovieSetting(host).c_str());
  ShowChosenMovie(d);

  gtk_window_set_default(window, d.ok);
  gtk_widget_grab_focus(d.ok);

  g_signal_connect(d.frame, "draw", G_CALLBACK(OnFrameDraw), &d);
  g_signal_connect(d.moviePreview, "draw", G_CALLBACK(OnMoviePreviewDraw), &d);
  g_signal_connect(d.moviePath, "changed", G_CALLBACK(OnMoviePathChanged), &d);
  g_signal_connect(d.movieChoose, "clicked", G_CALLBACK(OnChooseMovie), &d);
  g_signal_connect(d.window, "realize", G_CALLBACK(OnRealize), &d);
  g_signal_connect(d.soundBox, "toggled", G_CALLBACK(OnSoundBoxToggled), &d);
  g_signal_connect(d.ok, "clicked", G_CALLBACK(OnOk), &d);
  g_signal_connect(d.cancel, "clicked", G_CALLBACK(OnCancel), &d);
  g_signal_connect(d.window, "delete-event", G_CALLBACK(OnDelete), &d);
  g_signal_connect(d.window, "key-press-event", G_CALLBACK(OnKeyPress), &d);

  gtk_widget_show_all(d.window);
  gtk_main();

  StopClip(d);
  gtk_widget_destroy(d.window);
  while (gtk_events_pending()) gtk_main_iteration();
  if (d.picture) g_object_unref(d.picture);
  if (d.moviePicture) g_object_unref(d.moviePicture);
  return d.closedWithOk ? 1 : 2;
}
