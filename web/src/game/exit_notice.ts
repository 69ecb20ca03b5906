// The full-window notice shown when the game's scripts quit and the host
// stays open: "The game has exited", with a button that starts again by
// reloading the page.
export function showExitNotice(container: HTMLElement, reload: () => void = () => location.reload()): HTMLElement {
  const doc = container.ownerDocument;
  const notice = doc.createElement('div');
  notice.id = 'exit-notice';
  const text = doc.createElement('p');
  text.textContent = 'The game has exited';
  const again = doc.createElement('button');
  again.type = 'button';
  again.textContent = 'Start again';
  again.addEventListener('click', () => reload());
  notice.append(text, again);
  container.append(notice);
  again.focus();
  return notice;
}
