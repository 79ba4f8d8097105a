import type { Metadata, Viewport } from 'next';
import { GeistSans } from 'geist/font/sans';
import type { ReactNode } from 'react';
import { AuthGate } from '@/features/auth/AuthGate';
import { Provider } from '@/features/store';
import { LaunchReveal } from '@/features/theme/LaunchReveal';
import { LangRoot } from '@/components/LangRoot';
import { WebAppStatus } from '@/features/webapp';
import { AppShell } from './AppShell';
import './globals.css';

export const metadata: Metadata = {
  title: 'VELLANORDA · Finanzplanung',
  description: 'Lokale Finanzplanung für deinen Haushalt: sehen, was frei verfügbar ist, mit Kontoprognosen und Szenarien – alle Daten bleiben auf deinem Gerät.',
  manifest: '/manifest.webmanifest',
  formatDetection: { telephone: false },
  appleWebApp: { capable: true, title: 'VELLANORDA', statusBarStyle: 'black-translucent' },
  icons: { icon: '/icons/icon.svg', apple: '/icons/apple-touch-icon.png' },
  // The framework writes only the generic capable tag for `appleWebApp`; older iOS reads the prefixed one.
  other: { 'apple-mobile-web-app-capable': 'yes' },
};

export const viewport: Viewport = {
  width: 'device-width',
  initialScale: 1,
  viewportFit: 'cover',
  themeColor: '#090b0e',
};

export default function RootLayout({ children }: { children: ReactNode }) {
  return (
    <html lang="de" className={GeistSans.variable} suppressHydrationWarning>
      <head>
        {/* Sets theme, layout and motion attributes before the first paint. */}
        <script src="/launch-mode.js" />
      </head>
      <body>
        <AuthGate>
          <Provider>
            <LaunchReveal />
            <LangRoot>
              <AppShell>{children}</AppShell>
              <WebAppStatus />
            </LangRoot>
          </Provider>
        </AuthGate>
      </body>
    </html>
  );
}
