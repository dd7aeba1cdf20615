// A real OpenID Connect provider (oidc-provider) on 127.0.0.1 for the sign-in end-to-end test.
//
// It listens at once on a free port and prints "port <n>". The test then writes one line,
// "redirect <uri>", naming the service's sign-in redirect; the provider is built for it and prints
// "ready". Later lines switch how the token endpoint's ID token leaves ("mode <name>", a name of
// `idTokenModes` or "normal"), each answered "ok".
//
// Routes are set to the paths the service's client calls. The provider's own login and consent
// pages (its development interactions) accept any login name; account "<name>" has the global
// identifier "g-<name>".
//
// Shims, where the service's client asks for what a standard provider does not give:
// - a refresh token is issued although the authorization asks for prompt=login, not consent
//   (the service stores the refresh token with the access and ID tokens);
// - access tokens are JWTs for the audience "https://api.test" (the default resource), and
//   "/userinfo" accepts them: it checks the JWT with the provider's key and answers the account's
//   claims (the standard userinfo endpoint refuses tokens issued for another audience);
// - the test's modes replace the ID token of a token answer by one signed with a stranger's key,
//   or by one whose claims a careful client refuses (see `idTokenModes`).
import http from 'node:http';
import readline from 'node:readline';

import * as jose from 'jose';
import Provider from 'oidc-provider';

// Standard output carries only the lines above; the library's notices go to standard error.
const say = (line) => process.stdout.write(`${line}\n`);
console.log = console.info = console.warn = (...args) => process.stderr.write(`${args.join(' ')}\n`);

const AUDIENCE = 'https://api.test';
const CLIENT_ID = 'kalvex-test';

const server = http.createServer((req, res) => {
  res.statusCode = 503;
  res.end('not ready');
});
server.listen(0, '127.0.0.1', () => say(`port ${server.address().port}`));

const issuer = () => `http://127.0.0.1:${server.address().port}`;
const metadataClaim = () => `${issuer()}/user_metadata`;

async function signingKey(kid) {
  const { privateKey } = await jose.generateKeyPair('RS256', { extractable: true });
  return { ...(await jose.exportJWK(privateKey)), kid, alg: 'RS256', use: 'sig' };
}

function claimsOf(accountId) {
  return {
    sub: accountId,
    name: `User ${accountId}`,
    nickname: accountId,
    email: `${accountId}@example.test`,
    email_verified: true,
    [metadataClaim()]: { global_id: `g-${accountId}`, cloud_key: `ck-${accountId}` },
  };
}

let mode = 'normal';

// How each mode changes the claims of the ID token (now: seconds since the epoch).
const idTokenModes = {
  badsig: (claims) => claims,
  expired: (claims, now) => ({ ...claims, iat: now - 120, exp: now - 60 }),
  // Several audiences and no authorized party: it may have been issued to the other client.
  audlist: ({ azp, ...claims }) => ({ ...claims, aud: [claims.aud, 'another-client'] }),
  future: (claims, now) => ({ ...claims, iat: now + 86400, exp: now + 90000 }),
  // Another subject than the user info's.
  subdiff: (claims) => ({ ...claims, sub: 'someone-else' }),
};

async function build(redirectUri) {
  const key = await signingKey('provider-key');
  const stranger = await signingKey('provider-key');  // same key id, other key
  const privateKey = await jose.importJWK(key, 'RS256');
  const strangerKey = await jose.importJWK(stranger, 'RS256');
  const publicKeys = jose.createLocalJWKSet({ keys: [{ kty: key.kty, n: key.n, e: key.e, kid: key.kid, alg: 'RS256' }] });

  const provider = new Provider(issuer(), {
    clients: [{
      client_id: CLIENT_ID,
      token_endpoint_auth_method: 'none',
      redirect_uris: [redirectUri],
      response_types: ['code'],
      grant_types: ['authorization_code', 'refresh_token'],
    }],
    jwks: { keys: [key] },
    cookies: { keys: ['kalvex-test-cookie-key'] },
    routes: {
      authorization: '/authorize',
      token: '/oauth/token',
      userinfo: '/userinfo',
      jwks: '/.well-known/jwks.json',
      end_session: '/v2/logout',
    },
    scopes: ['openid', 'offline_access', 'profile', 'email', 'user_metadata'],
    claims: {
      openid: ['sub'],
      profile: ['name', 'nickname'],
      email: ['email', 'email_verified'],
      user_metadata: [metadataClaim()],
    },
    // The scopes' claims go into the ID token too: the service reads the metadata claim there.
    conformIdTokenClaims: false,
    features: {
      devInteractions: { enabled: true },
      resourceIndicators: {
        enabled: true,
        defaultResource: () => AUDIENCE,
        useGrantedResource: () => true,
        getResourceServerInfo: () => ({
          scope: 'user_metadata',
          audience: AUDIENCE,
          accessTokenFormat: 'jwt',
          jwt: { sign: { alg: 'RS256' } },
        }),
      },
    },
    issueRefreshToken: async (_ctx, client) => client.grantTypeAllowed('refresh_token'),
    findAccount: async (_ctx, id) => ({ accountId: id, claims: async () => claimsOf(id) }),
  });
  provider.proxy = false;

  provider.use(async (ctx, next) => {
    if (ctx.path === '/userinfo' && ctx.method === 'GET') {
      const bearer = /^Bearer (.+)$/.exec(ctx.get('authorization') || '');
      try {
        if (!bearer) throw new Error('no bearer token');
        const { payload } = await jose.jwtVerify(bearer[1], publicKeys, { issuer: issuer(), audience: AUDIENCE });
        ctx.body = claimsOf(payload.sub);
      } catch {
        ctx.status = 401;
        ctx.body = { error: 'invalid_token' };
      }
      return;
    }
    await next();
    if (ctx.path === '/oauth/token' && ctx.status === 200 && ctx.body && ctx.body.id_token && mode !== 'normal') {
      const claims = jose.decodeJwt(ctx.body.id_token);
      const now = Math.floor(Date.now() / 1000);
      const changed = idTokenModes[mode](claims, now);
      const signer = mode === 'badsig' ? strangerKey : privateKey;
      ctx.body = {
        ...ctx.body,
        id_token: await new jose.SignJWT(changed).setProtectedHeader({ alg: 'RS256', kid: key.kid }).sign(signer),
      };
    }
  });

  server.removeAllListeners('request');
  server.on('request', provider.callback());
}

const input = readline.createInterface({ input: process.stdin });
input.on('line', async (line) => {
  const [command, value] = line.trim().split(/\s+/, 2);
  if (command === 'redirect') {
    await build(value);
    say('ready');
  } else if (command === 'mode') {
    mode = value;
    say('ok');
  }
});
// The test closing its end of the pipe ends the provider.
input.on('close', () => process.exit(0));
