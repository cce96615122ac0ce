// A start that failed (a download dropped or cut short, say) shown in the
// status element with the file's name, and a button that tries again.
function potemaruOfferRetry(status, error, again) {
  const japanese = document.documentElement.lang == "ja";
  status.textContent = (japanese ? "読み込めませんでした: " : "Could not load ") + (error.message || error);
  const button = document.createElement("button");
  button.id = "retry";
  button.textContent = japanese ? "もう一度" : "Try again";
  button.onclick = () => {
    button.remove();
    status.textContent = japanese ? "読み込み中…" : "Loading…";
    again();
  };
  status.appendChild(document.createElement("br"));
  status.appendChild(button);
  button.focus();
}
