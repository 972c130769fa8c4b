/*
 * Shows GTK choosers and message boxes for worker threads, which sleep until the user has
 * answered. Each request method hands show a function that builds its dialog; show posts that
 * function to the main thread and waits on the future of a Waiter. The dialog's response handler,
 * a failed post or close_all answers the Waiter, and the first of them wins. mutex_ guards the set
 * of waiting calls and isn't held while a caller sleeps, so that close_all and other callers can
 * get in.
 */
#include "host/gtk/native_dialogs.hpp"

#include <cctype>
#include <future>

namespace qv::host::gtk {

// Shared by the sleeping caller, the waiting_ set and the dialog's handler, so whichever lets go
// last frees it.
struct GtkDialogFacility::Waiter {
  std::promise<DialogAnswer> promise;
  std::once_flag once;
  void answer(DialogAnswer answer) {
    // Setting a promise twice throws. call_once drops a later answer, such as a response that
    // arrives after close_all has answered.
    std::call_once(once, [&] { promise.set_value(std::move(answer)); });
  }
};

namespace {

using Waiter = GtkDialogFacility::Waiter;

// "fm" as "*.[fF][mM]": GTK's patterns are case-sensitive.
std::string extension_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    // tolower and toupper are undefined for negative values, which a plain char may hold, hence
    // the cast to unsigned char.
    const auto lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A character without two cases stays as it is: "mp3" becomes "*.[mM][pP]3".
    if (lower == upper) {
      pattern += c;
    } else {
      pattern += std::string("[") + lower + upper + "]";
    }
  }
  return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, extension_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
}

// Must run once for a dialog, since it deletes the shared_ptr that show_chooser put on the heap
// and drops the dialog's reference at the end. A response other than accept, such as closing the
// dialog, keeps the cancel answer.
void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<std::shared_ptr<Waiter>> waiter(static_cast<std::shared_ptr<Waiter>*>(data));
  DialogAnswer answer = DialogAnswer::cancel();
  if (response == GTK_RESPONSE_ACCEPT) {
    GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
    if (file == nullptr) {
      answer = DialogAnswer::failure("the dialog chose nothing");
    } else if (char* path = g_file_get_path(file)) {
      answer = DialogAnswer::chosen(path);
      g_free(path);
    } else {
      // A place without a local path, such as some remote locations, is reported by its URI
      // instead.
      char* uri = g_file_get_uri(file);
      answer = DialogAnswer::elsewhere(uri ? uri : "");
      g_free(uri);
    }
    if (file != nullptr) g_object_unref(file);
  }
  (*waiter)->answer(std::move(answer));
  g_object_unref(dialog);
}

void show_chooser(GtkFileChooserNative* chooser, std::shared_ptr<Waiter> waiter) {
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  // A signal carries one raw pointer, so the shared_ptr itself goes on the heap;
  // on_chooser_response takes it back.
  g_signal_connect(chooser, "response", G_CALLBACK(on_chooser_response),
                   new std::shared_ptr<Waiter>(std::move(waiter)));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

GtkFileChooserNative* new_chooser(GtkAppHandle& app, const std::string& title,
                                  GtkFileChooserAction action, const char* accept) {
  return gtk_file_chooser_native_new(title.c_str(), app.main_window(), action, accept, nullptr);
}

}  // namespace

DialogAnswer GtkDialogFacility::show(std::function<void(std::shared_ptr<Waiter>)> open) {
  // The main thread would sleep here waiting for a dialog that only it can run, and so would never
  // wake.
  if (app_.on_main_thread())
    return DialogAnswer::failure("a dialog can't be waited for on the main thread");
  auto waiter = std::make_shared<Waiter>();
  std::future<DialogAnswer> answer = waiter->promise.get_future();
  {
    // Entered before the post, so that close_all finds this call even if the loop ends before its
    // dialog opens.
    std::lock_guard lock(mutex_);
    waiting_.insert(waiter);
  }
  // A function that wasn't accepted opens no dialog, so without this answer the get below would
  // block for good.
  if (!app_.post_to_main([open = std::move(open), waiter] { open(waiter); })) {
    waiter->answer(DialogAnswer::failure("the event loop has ended"));
  }
  DialogAnswer out = answer.get();
  std::lock_guard lock(mutex_);
  waiting_.erase(waiter);
  return out;
}

void GtkDialogFacility::close_all() {
  std::lock_guard lock(mutex_);
  // A caller woken here needs the mutex to erase its waiter, so the set doesn't change under the
  // loop.
  for (const auto& waiter : waiting_)
    waiter->answer(DialogAnswer::failure("the event loop has ended"));
}

DialogAnswer GtkDialogFacility::open_file(const OpenFileRequest& request) {
  // The request is copied into the function, because close_all can wake the caller while the
  // function is still queued.
  return show([this, request](std::shared_ptr<Waiter> waiter) {
    GtkFileChooserNative* chooser =
        new_chooser(app_, request.title, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr);
    add_filters(GTK_FILE_CHOOSER(chooser), request.filters);
    if (request.start_folder) {
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), request.start_folder->c_str());
    }
    show_chooser(chooser, std::move(waiter));
  });
}

DialogAnswer GtkDialogFacility::open_folder(const OpenFolderRequest& request) {
  return show([this, request](std::shared_ptr<Waiter> waiter) {
    GtkFileChooserNative* chooser =
        new_chooser(app_, request.title, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr);
    if (request.start_folder) {
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), request.start_folder->c_str());
    }
    show_chooser(chooser, std::move(waiter));
  });
}

DialogAnswer GtkDialogFacility::save_file(const SaveFileRequest& request) {
  return show([this, request](std::shared_ptr<Waiter> waiter) {
    GtkFileChooserNative* chooser =
        new_chooser(app_, request.title, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr);
    // GTK asks before an existing file is replaced, so an accept response comes after the user has
    // agreed to that.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    if (!request.suggested_name.empty()) {
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), request.suggested_name.c_str());
    }
    add_filters(GTK_FILE_CHOOSER(chooser), request.filters);
    show_chooser(chooser, std::move(waiter));
  });
}

// There is only an OK button and nothing to choose, so the answer is a cancel however the box is
// closed. Unlike the native choosers this dialog is a widget, and is destroyed rather than
// unreferenced.
DialogAnswer GtkDialogFacility::message(const MessageRequest& request) {
  return show([this, request](std::shared_ptr<Waiter> waiter) {
    GtkMessageType type = request.kind == MessageRequest::Kind::error     ? GTK_MESSAGE_ERROR
                          : request.kind == MessageRequest::Kind::warning ? GTK_MESSAGE_WARNING
                                                                          : GTK_MESSAGE_INFO;
    // The title and the text go through "%s", so that a percent sign in them isn't read as a
    // format.
    GtkWidget* dialog = gtk_message_dialog_new(
        app_.main_window(),
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
        GTK_BUTTONS_OK, "%s", request.title.c_str());
    if (!request.text.empty()) {
      gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                               request.text.c_str());
    }
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint, gpointer data) {
                       std::unique_ptr<std::shared_ptr<Waiter>> closed(
                           static_cast<std::shared_ptr<Waiter>*>(data));
                       (*closed)->answer(DialogAnswer::cancel());
                       gtk_widget_destroy(GTK_WIDGET(self));
                     }),
                     new std::shared_ptr<Waiter>(std::move(waiter)));
    gtk_widget_show(dialog);
  });
}

}  // namespace qv::host::gtk
