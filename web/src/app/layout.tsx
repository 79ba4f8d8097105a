import type { Metadata } from 'next';
import { GeistSans } from 'geist/font/sans';
import type { ReactNode } from 'react';

export const metadata: Metadata = {
  title: 'VELLANORDA',
  description: 'Finanzplaner für den Haushalt',
};

export default function RootLayout({ children }: { children: ReactNode }) {
  return (
    <html lang="de" className={GeistSans.variable} suppressHydrationWarning>
      <body>{children}</body>
    </html>
  );
}
