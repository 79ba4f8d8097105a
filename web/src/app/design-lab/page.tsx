import { Suspense } from 'react';
import { DesignLab } from '@/features/designlab/DesignLab';

export default function DesignLabPage() {
  return (
    <Suspense>
      <DesignLab />
    </Suspense>
  );
}
