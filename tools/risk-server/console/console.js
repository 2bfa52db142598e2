"use strict";
// The risk console: reads the server's console JSON and draws it. Every value is put in as text.

const state = { devices: 1, exchanges: 1, unattributed: 1, tokens: 1, reports: 1, device: null, openReports: new Set(),
  filter: {}, failureNames: new Map(), scrollToDevice: false };
const FILTERS = ["q", "verdict", "risk", "app", "failure", "from", "to"];
const ZONE = Intl.DateTimeFormat().resolvedOptions().timeZone || "local time";
const SVG = "http://www.w3.org/2000/svg";

function el(tag, attrs, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attrs || {})) {
    if (name === "onclick") node.onclick = value; else node.setAttribute(name, value);
  }
  for (const child of children) node.append(child instanceof Node ? child : String(child ?? ""));
  return node;
}

function svg(tag, attrs, text) {
  const node = document.createElementNS(SVG, tag);
  for (const [name, value] of Object.entries(attrs)) node.setAttribute(name, value);
  if (text !== undefined) node.textContent = text;
  return node;
}

// Local time with milliseconds; the zone is named on the page and on every chart.
function time(ms) {
  if (!ms) return "";
  const d = new Date(Number(ms));
  const two = n => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}:` +
    `${two(d.getSeconds())}.${String(d.getMilliseconds()).padStart(3, "0")}`;
}

function zoneOffset() {
  const minutes = -new Date().getTimezoneOffset();
  const sign = minutes < 0 ? "-" : "+";
  return `UTC${sign}${String(Math.floor(Math.abs(minutes) / 60)).padStart(2, "0")}:${String(Math.abs(minutes) % 60).padStart(2, "0")}`;
}

function seconds(ms) {
  return ms >= 3600000 && ms % 3600000 === 0 ? `${ms / 3600000} h` : ms >= 60000 && ms % 60000 === 0 ? `${ms / 60000} min` : `${ms / 1000} s`;
}

function fill(id, ...nodes) {
  document.getElementById(id).replaceChildren(...nodes);
}

function table(id, headers, rows, empty) {
  const head = el("tr", {}, ...headers.map(h => el("th", {}, h)));
  const body = rows.map(cells => el("tr", {}, ...cells.map(c => c instanceof Node && c.tagName === "TD" ? c : el("td", {}, c))));
  if (!rows.length) body.push(el("tr", {}, el("td", { colspan: headers.length, class: "note" }, empty || "none yet")));
  fill(id, head, ...body);
}

function pager(id, page, key, onMove) {
  const move = to => () => { state[key] = to; onMove(); };
  const nodes = [el("span", {}, `page ${page.page} of ${page.pages} (${page.total}) `)];
  if (page.page > 1) nodes.unshift(el("button", { onclick: move(page.page - 1) }, "newer"));
  if (page.page < page.pages) nodes.push(el("button", { onclick: move(page.page + 1) }, "older"));
  fill(id, ...nodes);
}

async function api(path, form) {
  const options = form ? { method: "POST", body: new URLSearchParams(form),
    headers: { "Content-Type": "application/x-www-form-urlencoded" } } : {};
  const response = await fetch("/console/api/" + path, options);
  const body = await response.json().catch(() => ({ error: `HTTP ${response.status}` }));
  if (!response.ok) throw new Error(body.error || `HTTP ${response.status}`);
  return body;
}

// The address of a view: the list's filter kept, with the given members set.
function hashWith(members) {
  const params = new URLSearchParams();
  for (const name of FILTERS) if (state.filter[name]) params.set(name, state.filter[name]);
  for (const [name, value] of Object.entries(members)) params.set(name, value);
  return "#" + params.toString();
}

function deviceLink(id) {
  return id ? el("a", { href: hashWith({ device: id }), class: "device-link" }, id) : "";
}

function bars(id, items, label, series, colours, caption, tip) {
  const width = 520, height = 180, left = 40, bottom = 40;
  tip = tip || label;
  const max = Math.max(1, ...items.map(i => series.reduce((sum, s) => sum + i[s], 0)));
  const step = (width - left) / Math.max(1, items.length);
  const chart = svg("svg", { width, height, role: "img" });
  chart.append(svg("text", { x: 2, y: 12, "font-size": 10 }, String(max)));
  chart.append(svg("text", { x: 2, y: height - bottom, "font-size": 10 }, "0"));
  items.forEach((item, i) => {
    let y = height - bottom;
    series.forEach((s, k) => {
      const h = (height - bottom - 15) * item[s] / max;
      y -= h;
      const bar = svg("rect", { x: left + i * step + 1, y, width: Math.max(1, step - 2), height: h, fill: colours[k] });
      bar.append(svg("title", {}, `${tip(item)}: ${s} ${item[s]}`));
      chart.append(bar);
    });
    if (items.length <= 12) {
      chart.append(svg("text", { x: left + i * step + 2, y: height - bottom + 14, "font-size": 10 }, label(item)));
    }
  });
  if (items.length > 12) {
    chart.append(svg("text", { x: left, y: height - bottom + 14, "font-size": 10 }, label(items[0])));
    chart.append(svg("text", { x: width - 60, y: height - bottom + 14, "font-size": 10 }, label(items[items.length - 1])));
  }
  const legend = series.map((s, k) => el("span", { style: `color:${colours[k]}` }, "■ " + s + "  "));
  fill(id, chart, el("div", {}, ...legend), el("div", { class: "note axis" }, caption || ""));
}

function renderOverview(o) {
  const cards = [["apps", o.apps.length], ["devices", o.devices], ["token exchanges", o.tokenExchanges],
    ["situation reports", o.reports], ["unattributed reports", o.unattributedReports],
    ...Object.entries(o.verdicts).map(([v, n]) => [`${v} verdicts`, n])];
  fill("cards", ...cards.map(([name, n]) => el("div", { class: "card" }, el("b", {}, n), name)));
  const width = o.timeline.length ? o.timeline[0].width : 0;
  bars("timeline", o.timeline, b => time(b.start).slice(11, 19), ["tokenExchanges", "reports"], ["#37a", "#d80"],
    o.timeline.length ? `time axis: buckets of ${seconds(width)} from ${time(o.timeline[0].start)}; times in ${ZONE} (${zoneOffset()})` : "",
    b => `${time(b.start)} + ${seconds(b.width)} (${ZONE})`);
  bars("risk-chart", o.riskCodes, r => r.key, ["devices"], ["#b33"],
    o.riskCodes.map(r => `${r.key}: ${r.name}`).join("; ") + ` (devices seen up to ${time(Date.now())}, ${ZONE})`,
    r => `${r.key} ${r.name}`);
  for (const r of o.failures) state.failureNames.set(r.code, r.name);
  table("apps", ["app key", "token exchanges", "situation reports", "devices"],
    o.apps.map(a => [el("a", { href: "#app=" + encodeURIComponent(a.app), class: "app-link" }, a.app), a.tokenExchanges, a.reports, a.devices]));
  fillChoices("filter-risk", o.riskCodes.map(r => [r.key, `${r.key} ${r.name}`]));
  fillChoices("filter-app", o.apps.map(a => [a.app, a.app]));
  table("failures", ["code", "name", "meaning", "exchanges"], o.failures.map(f => [f.code, f.name, f.text, f.count]),
    o.libraryTables ? "no failures" : "no failures (this server was built without the library's tables)");
  table("server-actions", ["action", "meaning", "exchanges"], o.serverActions.map(a => [a.action, a.text, a.count]), "none");
}

function fillChoices(id, choices) {
  const select = document.getElementById(id);
  const wanted = state.filter[select.name] || "";
  const known = [...select.options].map(o => o.value).join("\n");
  if (known === ["", ...choices.map(c => c[0])].join("\n")) return;
  select.replaceChildren(el("option", { value: "" }, "any"), ...choices.map(([value, text]) => el("option", { value }, text)));
  select.value = wanted;
}

function filterQuery() {
  const params = new URLSearchParams();
  for (const name of FILTERS) {
    const value = state.filter[name];
    if (!value) continue;
    params.set(name, name === "from" || name === "to" ? String(new Date(value).getTime()) : value);
  }
  return params.toString();
}

function riskCodesText(codes) {
  return codes.map(c => `${c.key} ${c.name}`).join("; ");
}

async function refreshLists() {
  const query = filterQuery();
  document.getElementById("export-csv").href = "/console/api/export?format=csv&" + query;
  document.getElementById("export-json").href = "/console/api/export?format=json&" + query;
  const devices = await api(`devices?page=${state.devices}&size=20&${query}`);
  table("devices", ["installation identifier", "verdict", "score", "decided by", "apps", "first seen", "last seen", "exchanges",
    "tokens", "reports", "risk codes"],
    devices.items.map(d => [deviceLink(d.id), verdictCell(d.verdict), d.score, d.reasons.join("; "), d.apps.join(", "),
      time(d.firstSeen), time(d.lastSeen), d.exchanges, d.tokens, d.reports, riskCodesText(d.riskCodes)]),
    Object.keys(state.filter).some(k => state.filter[k]) ? "no device matches" : "none yet");
  markSelected("devices");
  pager("devices-pager", devices, "devices", refresh);
  if (!state.device && devices.items.length) state.device = devices.items[0].id;

  const exchanges = await api(`exchanges?page=${state.exchanges}&size=20`);
  table("exchanges", ["#", "time", "kind", "path", "app key", "device", "behaviour", "failure code", "server action", "error"],
    exchanges.items.map(x => [x.seq, time(x.time), x.kind, x.path, x.app, deviceLink(x.device), x.behaviour,
      x.failureCode ?? "", x.serverAction ?? "", x.error ?? ""]));
  markSelected("exchanges");
  pager("exchanges-pager", exchanges, "exchanges", refresh);

  const unattributed = await api(`unattributed?page=${state.unattributed}&size=10`);
  fill("unattributed", ...unattributed.items.map(reportView));
  if (!unattributed.items.length) fill("unattributed", el("p", { class: "note" }, "none"));
  pager("unattributed-pager", unattributed, "unattributed", refresh);
}

// The rows that link to the selected device are marked.
function markSelected(id) {
  for (const link of document.getElementById(id).querySelectorAll("a.device-link")) {
    link.closest("tr").classList.toggle("selected", link.textContent === state.device);
  }
}

function verdictCell(verdict) {
  return el("td", { class: "verdict-" + verdict }, verdict);
}

function renderVerdict(v) {
  fill("device-verdict", el("p", {}, "verdict ", el("b", { class: "verdict-" + v.verdict }, v.verdict),
    ` (score ${v.score}, ${v.exchanges} exchanges, SDK level ${v.sdkLevel ?? "not sent"})`));
  table("device-reasons", ["decided", "type", "code", "family", "severity", "reason", "text", "first exchange", "weight"],
    v.reasons.map(r => [r.decisive ? "yes" : "", r.type, r.code, r.family, r.severity, r.reason, r.text ?? "",
      r.firstExchange + (r.later ? " (later: weighs more)" : ""), r.weight]), "no findings");
  table("device-coverage", ["family", "status", "blind methods"],
    v.coverage.map(c => [c.family, c.status, (c.blind || []).join("; ")]));
}

function memberRows(members) {
  return members.map(m => {
    const name = el("td", m.known ? {} : { class: "unknown" }, m.name);
    if (m.privacyBit) name.append(" ", el("span", { class: "gated", title: `gated by privacy bit ${m.privacyBit}: ${m.permits}` }, "gated"));
    const value = el("td", { class: "value" }, m.value);
    // Millisecond times are shown as dates beside their values.
    if (/, ms\b/.test(m.name) && /^[0-9]{12,14}$/.test(m.value)) value.append(" ", el("span", { class: "date" }, `(${time(m.value)} ${ZONE})`));
    return [m.key, name, m.source ?? "", value];
  });
}

function reportView(r) {
  const details = el("details", { "data-seq": r.seq });
  if (state.openReports.has(r.seq)) details.open = true;
  details.addEventListener("toggle", () => details.open ? state.openReports.add(r.seq) : state.openReports.delete(r.seq));
  const summary = `#${r.seq} at ${time(r.time)}, app ${r.app}, ${r.members.length} members` +
    (r.failureCode ? `, failure code ${r.failureCode}` : `, answered ${r.answer}`);
  const members = el("table");
  details.append(el("summary", {}, summary), members);
  const head = el("tr", {}, ...["key", "name", "source", "value"].map(h => el("th", {}, h)));
  members.append(head, ...memberRows(r.members).map(cells => el("tr", {}, ...cells.map(c => c instanceof Node ? c : el("td", {}, c)))));
  return details;
}

async function refreshDevice() {
  if (!state.device) return;
  let d;
  try {
    d = await api(`device?id=${encodeURIComponent(state.device)}&tokens=${state.tokens}&reports=${state.reports}&size=10`);
  } catch (e) {
    document.getElementById("device-section").hidden = false;
    fill("device-id", state.device);
    fill("device-summary", el("span", { class: "error" }, e.message));
    return;
  }
  document.getElementById("device-section").hidden = false;
  fill("device-id", d.id);
  fill("device-summary", `apps ${d.apps.join(", ")}; first seen ${time(d.firstSeen)}, last seen ${time(d.lastSeen)}; ` +
    `${d.exchanges} exchanges; fingerprint of ${time(d.fingerprintTime)}` +
    (d.unknownKeys.length ? `; keys the catalogue lacks: ${d.unknownKeys.join(", ")}` : ""));
  renderVerdict(d.verdict);
  table("device-failed", ["#", "time", "kind", "failure code", "name", "server action", "refused", "error"],
    d.failed.map(x => [x.seq, time(x.time), x.kind, x.failureCode ?? "", state.failureNames.get(x.failureCode) ?? "",
      x.serverAction ?? "", x.refused ? `refused: ${x.refused}` : "", x.error ?? ""]), "no failed exchanges");
  if (state.scrollToDevice) {
    state.scrollToDevice = false;
    const section = document.getElementById("device-section");
    if (section.getBoundingClientRect().top < 0 || section.getBoundingClientRect().top > window.innerHeight / 2) section.scrollIntoView();
  }
  table("device-events", ["time", "type", "type name", "code", "meaning", "text"],
    d.events.map(e => [time(e.ts), e.type, e.typeName, e.code, e.meaning, e.msg ?? ""]));
  fill("device-reports", ...d.reports.items.map(reportView));
  if (!d.reports.items.length) fill("device-reports", el("p", { class: "note" }, "none"));
  pager("reports-pager", d.reports, "reports", refreshDevice);
  table("device-tokens", ["#", "time", "app key", "token"], d.tokens.items.map(t => [t.seq, time(t.time), t.app, t.token]));
  pager("tokens-pager", d.tokens, "tokens", refreshDevice);
  table("device-fingerprint", ["key", "name", "collector", "value"], memberRows(d.fingerprint));
}

async function refreshApp() {
  const section = document.getElementById("app-section");
  section.hidden = !state.filter.app;
  if (!state.filter.app) return;
  const a = await api("app?key=" + encodeURIComponent(state.filter.app));
  fill("app-id", a.app);
  fill("app-cards", ...[["devices", a.devices], ["token exchanges", a.tokenExchanges], ["situation reports", a.reports],
    ...Object.entries(a.verdicts).map(([v, n]) => [`${v} verdicts`, n])].map(([name, n]) => el("div", { class: "card" }, el("b", {}, n), name)));
  table("app-failures", ["code", "name", "meaning", "exchanges"], a.failures.map(f => [f.code, f.name, f.text, f.count]), "no failures");
}

let refreshing = false;
async function refresh() {
  if (refreshing) return;
  refreshing = true;
  try {
    renderOverview(await api("overview"));
    await refreshApp();
    await refreshLists();
    await refreshDevice();
    document.getElementById("error").hidden = true;
    fill("status", "updated " + new Date().toLocaleTimeString());
  } catch (e) {
    fill("error", e.message);
    document.getElementById("error").hidden = false;
  } finally {
    refreshing = false;
  }
}

function showResult(id, rows, header) {
  const out = el("div", {}, ...header.map(line => el("p", {}, line)));
  const members = el("table");
  members.append(el("tr", {}, ...["key", "name", "source", "value"].map(h => el("th", {}, h))),
    ...memberRows(rows).map(cells => el("tr", {}, ...cells.map(c => c instanceof Node ? c : el("td", {}, c)))));
  out.append(members);
  fill(id, out);
}

async function decodeLocal(form) {
  try {
    const t = await api("decode-local", form);
    showResult("local-result", t.fingerprint, [
      `app key ${t.appKey}, SDK ${t.sdkVersion}, scheme ${t.alg}, signature ${t.signValid ? "valid" : "INVALID"}`,
      `code ${t.code}${t.codeText ? ": " + t.codeText : ""}; ${t.keyCount} collected keys; package ${t.header.package_name ?? ""}`]);
  } catch (e) {
    fill("local-result", el("p", { class: "error" }, e.message));
  }
}

async function openSnapshot(form) {
  try {
    const s = await api("open-snapshot", form);
    showResult("snapshot-result", s.members, [`${s.members.length} members`]);
  } catch (e) {
    fill("snapshot-result", el("p", { class: "error" }, e.message));
  }
}

function formValues(form) {
  return Object.fromEntries(new FormData(form).entries());
}

// #device=ID selects a device; token=, appKey=, snapshot=, text= fill and submit the forms.
function readHash() {
  const params = new URLSearchParams(location.hash.slice(1));
  if (params.get("device") && params.get("device") !== state.device) {
    state.device = params.get("device");
    state.tokens = state.reports = 1;
    state.scrollToDevice = true;
  }
  const filter = {};
  for (const name of FILTERS) if (params.get(name)) filter[name] = params.get(name);
  if (JSON.stringify(filter) !== JSON.stringify(state.filter)) state.devices = 1;
  state.filter = filter;
  const form = document.getElementById("filter-form");
  for (const name of FILTERS) form.elements[name].value = filter[name] || "";
  const local = document.getElementById("local-form");
  const sealed = document.getElementById("snapshot-form");
  if (params.get("token")) {
    local.token.value = params.get("token");
    local.appKey.value = params.get("appKey") || "";
    decodeLocal(formValues(local));
  }
  if (params.get("snapshot")) {
    sealed.snapshot.value = params.get("snapshot");
    sealed.appKey.value = params.get("appKey") || "";
    sealed.text.value = params.get("text") || "";
    openSnapshot(formValues(sealed));
  }
}

// The filter lives in the address, so that a view can be bookmarked and shared.
function writeFilter(values) {
  const params = new URLSearchParams(location.hash.slice(1));
  for (const name of FILTERS) {
    if (values[name]) params.set(name, values[name]); else params.delete(name);
  }
  location.hash = params.toString();
}

document.getElementById("filter-form").addEventListener("submit", e => { e.preventDefault(); writeFilter(formValues(e.target)); });
document.getElementById("filter-clear").addEventListener("click", () => writeFilter({}));
fill("zone", `times in ${ZONE} (${zoneOffset()})`);
document.getElementById("local-form").addEventListener("submit", e => { e.preventDefault(); decodeLocal(formValues(e.target)); });
document.getElementById("snapshot-form").addEventListener("submit", e => { e.preventDefault(); openSnapshot(formValues(e.target)); });
window.addEventListener("hashchange", () => { readHash(); refresh(); });
setInterval(() => { if (document.getElementById("auto").checked) refresh(); }, 2000);
readHash();
refresh();
