// A small scripted browser for the sign-in end-to-end test.
//
//   node browser.mjs <authorization URL> <login name>
//
// It opens the URL with a cookie jar, follows redirects, and fills in and submits the forms of
// the identity provider's pages (login name, any password, then consent), sending the Origin
// header a browser sends with a form post. It stops at the first form that leads away from the
// provider (the response_mode=form_post page) and prints it, without submitting it, as one JSON
// line: {"origin": <the page's origin>, "action": <URL>, "fields": {<name>: <value>}}.
// Anything else prints {"error": <text>} and exits 1.

const [authorizeUrl, login] = process.argv.slice(2);
const jar = new Map();  // "name path" -> {name, value, path}

function remember(setCookies) {
  for (const line of setCookies) {
    const [pair, ...attributes] = line.split(';').map((s) => s.trim());
    const eq = pair.indexOf('=');
    const name = pair.slice(0, eq);
    const value = pair.slice(eq + 1);
    let path = '/';
    let gone = value === '';
    for (const attribute of attributes) {
      const [key, v = ''] = attribute.split('=');
      if (key.toLowerCase() === 'path') path = v;
      if (key.toLowerCase() === 'max-age' && Number(v) <= 0) gone = true;
      if (key.toLowerCase() === 'expires' && Date.parse(v) < Date.now()) gone = true;
    }
    if (gone) jar.delete(`${name} ${path}`);
    else jar.set(`${name} ${path}`, { name, value, path });
  }
}

function cookiesFor(url) {
  const { pathname } = new URL(url);
  return [...jar.values()]
    .filter((c) => pathname === c.path || pathname.startsWith(c.path.endsWith('/') ? c.path : `${c.path}/`))
    .map((c) => `${c.name}=${c.value}`)
    .join('; ');
}

const entities = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };
function decodeHtml(text) {
  return text.replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, (all, e) => {
    if (e[0] === '#') return String.fromCodePoint(e[1].toLowerCase() === 'x' ? parseInt(e.slice(2), 16) : parseInt(e.slice(1), 10));
    return entities[e.toLowerCase()] ?? all;
  });
}

function attribute(tag, name) {
  const m = new RegExp(`\\s${name}\\s*=\\s*("([^"]*)"|'([^']*)'|([^\\s>]+))`, 'i').exec(tag);
  return m ? decodeHtml(m[2] ?? m[3] ?? m[4]) : undefined;
}

function firstForm(html, pageUrl) {
  const form = /<form\b[^>]*>([\s\S]*?)<\/form>/i.exec(html);
  if (!form) return undefined;
  const tag = /<form\b[^>]*>/i.exec(form[0])[0];
  const fields = {};
  for (const input of form[1].match(/<input\b[^>]*>/gi) || []) {
    const name = attribute(input, 'name');
    if (name) fields[name] = attribute(input, 'value') ?? '';
  }
  return {
    action: new URL(attribute(tag, 'action') ?? pageUrl, pageUrl).href,
    method: (attribute(tag, 'method') || 'get').toUpperCase(),
    fields,
  };
}

async function request(url, options = {}) {
  const headers = { ...(options.headers || {}) };
  const cookie = cookiesFor(url);
  if (cookie) headers.cookie = cookie;
  const response = await fetch(url, { ...options, headers, redirect: 'manual', signal: AbortSignal.timeout(10000) });
  remember(response.headers.getSetCookie());
  return response;
}

async function main() {
  const providerOrigin = new URL(authorizeUrl).origin;
  let response = await request(authorizeUrl);
  let url = authorizeUrl;
  for (let step = 0; step < 20; step += 1) {
    if (response.status >= 300 && response.status < 400) {
      url = new URL(response.headers.get('location'), url).href;
      response = await request(url);
      continue;
    }
    const html = await response.text();
    if (response.status !== 200) throw new Error(`${url} answered ${response.status}: ${html.slice(0, 300)}`);
    const form = firstForm(html, url);
    if (!form) throw new Error(`${url} holds no form: ${html.slice(0, 300)}`);
    if (new URL(form.action).origin !== providerOrigin) {
      console.log(JSON.stringify({ origin: providerOrigin, action: form.action, fields: form.fields }));
      return;
    }
    if ('login' in form.fields) form.fields.login = login;
    if ('password' in form.fields) form.fields.password = 'any password';
    url = form.action;
    response = await request(url, {
      method: form.method,
      headers: { origin: providerOrigin, 'content-type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams(form.fields).toString(),
    });
  }
  throw new Error('too many steps');
}

main().catch((e) => {
  // fetch's own message ("fetch failed") says nothing: its cause names the socket's failure.
  const cause = e && e.cause ? ` (${e.cause.code || ''} ${e.cause.message || e.cause})` : '';
  console.log(JSON.stringify({ error: String(e && e.message ? e.message : e) + cause }));
  process.exit(1);
});
