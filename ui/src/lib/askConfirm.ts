import { dialogs } from "../bridge/shell";

// A yes/no question through the native dialog; when there is none, the page's own box.
export async function askConfirm(question: string, okLabel = "Удалить"): Promise<boolean> {
  try {
    return await dialogs.ask(question, okLabel, "Отмена");
  } catch {
    return window.confirm(question);
  }
}
