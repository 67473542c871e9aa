// The desktop's modal dialogs, built with GTK: the input dialog and the error box.
#include "app/desktop_dialogs.h"

#include <gtk/gtk.h>

namespace vantel {

namespace {

// A dialog with no parent: the program has no window of its own.
GtkWidget* newDialog(const std::string& title) {
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  gtk_container_set_border_width(GTK_CONTAINER(dialog), 6);
  return dialog;
}

GtkWidget* contentBox(GtkWidget* dialog) {
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_box_set_spacing(GTK_BOX(area), 8);
  return area;
}

GtkWidget* wrappedLabel(const std::string& text) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  // Without a limit, a wrapping label would ask for the width of its whole text on one line.
  gtk_label_set_max_width_chars(GTK_LABEL(label), 48);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  return label;
}

// Shows the dialog in front and waits for its answer.
int runToAnswer(GtkWidget* dialog) {
  // gtk_dialog_run shows the dialog itself but not the widgets packed into it, so they are all
  // shown first.
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
  // Spins a nested main loop, so timers and other events are still handled while the dialog is
  // open. The dialog is not destroyed here; that is left to the caller.
  return gtk_dialog_run(GTK_DIALOG(dialog));
}

}  // namespace

std::optional<std::string> runInputDialog(const std::string& title, const std::string& prompt,
                                          const std::string& initial) {
  GtkWidget* dialog = newDialog(title);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "Cancel", GTK_RESPONSE_CANCEL);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  GtkWidget* area = contentBox(dialog);
  gtk_box_pack_start(GTK_BOX(area), wrappedLabel(prompt), FALSE, FALSE, 0);
  GtkWidget* entry = gtk_entry_new();
  // Set before the text, so a longer initial value is cut to the limit too.
  gtk_entry_set_max_length(GTK_ENTRY(entry), kInputDialogMaxChars);
  gtk_entry_set_text(GTK_ENTRY(entry), initial.c_str());
  // Enter in the field triggers the default response, set to OK above.
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_box_pack_start(GTK_BOX(area), entry, FALSE, FALSE, 0);
  gtk_widget_grab_focus(entry);
  // The end position -1 means up to the end of the text, so typing replaces the initial value.
  gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);

  std::optional<std::string> typed;
  // The entry owns the returned text, so it is copied before the dialog is destroyed. An empty
  // field confirmed with OK gives an empty string, which differs from the empty optional of a
  // cancelled dialog.
  if (runToAnswer(dialog) == GTK_RESPONSE_OK) typed = gtk_entry_get_text(GTK_ENTRY(entry));
  gtk_widget_destroy(dialog);
  return typed;
}

void runErrorBox(const std::string& title, const std::string& text) {
  GtkWidget* dialog = newDialog(title);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(row), 6);
  // The icon keeps its natural width, and the label takes the space left over.
  gtk_box_pack_start(GTK_BOX(row), gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), wrappedLabel(text), TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(contentBox(dialog)), row, TRUE, TRUE, 0);

  // The answer is ignored, since OK, Escape and closing the window all just dismiss the box.
  runToAnswer(dialog);
  gtk_widget_destroy(dialog);
}

}  // namespace vantel
