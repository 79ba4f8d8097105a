// Printing a letter through a hidden frame. The frame's document is built from elements and text
// nodes only: no HTML is ever parsed from the letter, so nothing the user typed can become markup
// or script.

export const letterPrintStyle =
  'body{font-family:system-ui,-apple-system,sans-serif;max-width:68ch;margin:48px auto;line-height:1.55;white-space:pre-wrap;font-size:11pt;}';

const frameClass = 'letter-print-frame';

/**
 * Prints `text` under the title `title` from a hidden, zero-sized frame that is removed after
 * printing. Returns false when the frame offers no document to print.
 */
export function printLetter(text: string, title: string, host: Document = document): boolean {
  // A frame left over from a print whose dialog never reported its end.
  for (const old of host.querySelectorAll(`iframe.${frameClass}`)) old.remove();

  const frame = host.createElement('iframe');
  frame.className = frameClass;
  frame.setAttribute('aria-hidden', 'true');
  frame.tabIndex = -1;
  frame.title = title;
  Object.assign(frame.style, { position: 'fixed', right: '0', bottom: '0', width: '0', height: '0', border: '0' });
  host.body.appendChild(frame);

  const view = frame.contentWindow;
  const doc = frame.contentDocument ?? view?.document ?? null;
  if (!view || !doc || !doc.documentElement) {
    frame.remove();
    return false;
  }
  let head = doc.head;
  if (!head) {
    head = doc.createElement('head');
    doc.documentElement.prepend(head);
  }
  let body = doc.body;
  if (!body) {
    body = doc.createElement('body');
    doc.documentElement.appendChild(body);
  }
  const titleElement = doc.createElement('title');
  titleElement.textContent = title;
  const style = doc.createElement('style');
  style.textContent = letterPrintStyle;
  head.replaceChildren(titleElement, style);
  body.replaceChildren(doc.createTextNode(text));

  const remove = () => frame.remove();
  view.addEventListener('afterprint', remove, { once: true });
  try {
    view.focus();
    view.print();
  } catch {
    remove();
    return false;
  }
  return true;
}
